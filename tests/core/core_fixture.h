#pragma once
// A core with a temporary home, an in-memory credential store, a recording opener and the core's
// commands registered: what the page's calls reach, without a window.
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/command_table.h"
#include "core/core_commands.h"
#include "core/startup.h"
#include "support/diagnostics_buffer.h"
#include "support/event_recorder.h"
#include "support/offline_endpoints.h"
#include "support/temp_home.h"

namespace orvel::testing {

class RecordingOpener : public Opener {
public:
    Result<void> open(const std::string& path_or_uri) override {
        std::shared_ptr<std::latch> hold;
        {
            std::lock_guard lock(mutex_);
            opened_.push_back(path_or_uri);
            hold = hold_;
        }
        if (hold) hold->wait();
        std::lock_guard lock(mutex_);
        ++finished_;
        finished_changed_.notify_all();
        if (!failure_.empty()) return fail(failure_);
        return {};
    }
    // Waits until `count` opens have returned (one abandoned after its time limit included).
    bool wait_finished(int count) {
        std::unique_lock lock(mutex_);
        return finished_changed_.wait_for(lock, std::chrono::seconds(30), [&] { return finished_ >= count; });
    }
    // Makes every open wait until the latch is counted down (a desktop that does not answer).
    void hold_until(std::shared_ptr<std::latch> latch) {
        std::lock_guard lock(mutex_);
        hold_ = std::move(latch);
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    void fail_with(std::string text) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;  // guards opened_ and failure_
    std::vector<std::string> opened_;
    std::string failure_;
    std::shared_ptr<std::latch> hold_;
    int finished_ = 0;
    std::condition_variable finished_changed_;
};

class CoreFixture : public ::testing::Test {
protected:
    // Builds the state the way start-up does, from whatever the test put below its home first (SetUp
    // starts once; a test that prepares files calls start() again).
    void start() {
        context.reset();
        DiagnosticsBuffer said;
        state = start_core(startup_folders(home.env()), said, store);
        startup_output = said.text();
        context = std::make_unique<CommandContext>(
            CommandContext{*state, events, opener, offline_endpoints(), timings, nullptr});
        context->data_dir = data_dir();
        table = CommandTable();
        register_core_commands(table);
    }
    void SetUp() override { start(); }

    Result<Json> call(const std::string& name, const Json& args = Json::object()) {
        return dispatch(table, name, args, *context);
    }
    std::filesystem::path config_file() const { return home.game_dir() / "orvel_config.json"; }
    std::filesystem::path data_dir() const { return home.data_dir(); }

    TempHome home;
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    std::unique_ptr<AppState> state;
    std::string startup_output;
    DiagnosticsBuffer diagnostics;  // what the subsystems' commands say
    EventRecorder events;
    RecordingOpener opener;
    Timings timings = production_timings();
    std::unique_ptr<CommandContext> context;
    CommandTable table;
};

}  // namespace orvel::testing
