#pragma once
// A plugin folder of its own for each test, the registry over it, and the plugin commands behind the
// dispatcher. Timers are the test's: background ticks and sleeps run only when the test fires them,
// unless a test asks for the process's real timers.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <latch>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/command_table.h"
#include "plugins/commands.h"
#include "plugins/registry.h"
#include "plugins/tasks.h"
#include "support/diagnostics_buffer.h"
#include "support/event_recorder.h"
#include "support/offline_endpoints.h"
#include "support/temp_home.h"
#include "support/zip_builder.h"
#include "tezli/timers.h"

namespace orvel::plugins::testing {

namespace fs = std::filesystem;
using orvel::testing::read_file;
using orvel::testing::write_file;

// Timers that fire only when the test says so; each remembers its delay.
class ManualTimers final : public tezli::Timers {
public:
    tezli::CancelTimer after(std::chrono::nanoseconds delay, std::function<void()> fire) override {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = next_id_++;
        pending_.push_back({id, delay, std::move(fire)});
        return [this, id] {
            std::lock_guard lock(mutex_);
            std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
        };
    }
    // Fires every timer pending now (not those they set in turn); returns how many fired.
    std::size_t fire_pending() {
        std::deque<Pending> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(pending_);
        }
        for (auto& p : now) p.fire();
        return now.size();
    }
    std::vector<std::chrono::nanoseconds> delays() {
        std::lock_guard lock(mutex_);
        std::vector<std::chrono::nanoseconds> out;
        for (const auto& p : pending_) out.push_back(p.delay);
        return out;
    }

private:
    struct Pending {
        std::uint64_t id;
        std::chrono::nanoseconds delay;
        std::function<void()> fire;
    };
    std::mutex mutex_;  // guards pending_ and next_id_
    std::deque<Pending> pending_;
    std::uint64_t next_id_ = 0;
};

class FakeOpener final : public Opener {
public:
    Result<void> open(const std::string& target) override {
        std::shared_ptr<std::latch> hold;
        {
            std::lock_guard lock(mutex_);
            opened.push_back(target);
            hold = held;
        }
        if (hold) hold->wait();  // a desktop that does not answer
        std::lock_guard lock(mutex_);
        ++finished;
        if (!failure.empty()) return fail(failure);
        return {};
    }
    // Whether `count` calls have ended, waiting a little for a late one.
    bool wait_finished(int count) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (finished >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::mutex mutex_;  // guards opened, held and failure
    std::vector<std::string> opened;
    std::string failure;
    std::shared_ptr<std::latch> held;
    int finished = 0;
};

class PluginFixture : public ::testing::Test {
protected:
    PluginFixture() {
        fs::create_directories(root.parent_path());
        ::mkdir(root.c_str(), 0700);
    }

    // The real timers fire every tick and wake every sleep, so a plugin that goes away ends: its
    // tasks' next ticks find it stopped and set no further timer, its sleeping runs wake and fail.
    // The manual timers fire only when told, and a pending tick keeps its task, which holds these
    // timers through its host: a cycle of the stand-in's own, never freed. So a test's end (and a
    // registry replaced by start) stops the plugins and plays their timers out as the real ones would.
    ~PluginFixture() override { stop_plugins(); }
    void stop_plugins() {
        if (!state) return;
        for (const auto& entry : state->entries()) state->remove(entry.id);
        for (int round = 0; round < 100 && timers->fire_pending() > 0; ++round) {
        }
    }

    // The registry and the commands; `timers` defaults to the test's manual ones.
    void start(std::shared_ptr<tezli::Timers> with_timers = nullptr) {
        stop_plugins();
        state = std::make_shared<PluginRegistryState>(root, plugin_host(opener, with_timers ? with_timers : timers),
                                                      diagnostics);
        table = CommandTable();
        register_plugin_commands(table, state);
    }
    void SetUp() override { start(); }

    Result<Json> call(const std::string& name, const Json& args = Json::object()) {
        return dispatch(table, name, args, context);
    }
    Json ok(const std::string& name, const Json& args = Json::object()) {
        auto answer = call(name, args);
        EXPECT_TRUE(answer) << name << ": " << answer.error().message;
        return answer ? *answer : Json();
    }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const auto& info : ok("plugin_list")) ids.push_back(info["id"]);
        return ids;
    }

    fs::path dir_plugin(const std::string& name, const std::string& script) {
        write_file(root / name / "main.tezli", script);
        return root / name;
    }
    fs::path file_plugin(const std::string& name, const std::string& script) {
        write_file(root / (name + ".tezli"), script);
        return root / (name + ".tezli");
    }
    fs::path zip_plugin(const std::string& name, const orvel::testing::ZipBuilder& zip) {
        return zip.write(root / (name + ".tplugin"));
    }

    orvel::testing::TempDir temp;
    fs::path root = temp.path() / "app" / "plugins";
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    orvel::testing::DiagnosticsBuffer diagnostics;  // the registry's lines
    std::shared_ptr<PluginRegistryState> state;
    CommandTable table;

    orvel::testing::EventRecorder events;
    AppState app{temp.path() / "orvel_config.json", temp.path() / ".minecraft", AppConfig::fresh(), memory_credential_store()};
    Timings timings = production_timings();
    CommandContext context{app, events, *opener, orvel::testing::offline_endpoints(), timings};
};

}  // namespace orvel::plugins::testing
