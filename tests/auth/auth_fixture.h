#pragma once
// The core with a temporary home and a credential store, the account commands registered against the
// fake account services, and a recording opener: what the page's account calls reach, without a window.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "auth/account_client.h"
#include "auth/commands.h"
#include "fake_account_services.h"
#include "core/app_state.h"
#include "core/command_table.h"
#include "core/core_commands.h"
#include "core/core_fixture.h"
#include "core/startup.h"
#include "support/diagnostics_buffer.h"
#include "support/temp_home.h"

namespace orvel::testing {

class AuthFixture : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Builds the state the way start-up does from whatever the test put below its home, with `credentials`
    // as the store (the in-memory one unless a test hands in another).
    void start() {
        context.reset();
        DiagnosticsBuffer said;
        state = start_core(startup_folders(home.env()), said, credentials);
        endpoints = fake.endpoints();
        context = std::make_unique<CommandContext>(CommandContext{*state, events, opener, endpoints, timings, nullptr});
        table = CommandTable();
        register_core_commands(table);
        pending = std::make_shared<auth::PendingSignIn>();
        auth::register_auth_commands(table, pending, diagnostics, client_id);
    }

    Result<Json> call(const std::string& name) { return dispatch(table, name, Json::object(), *context); }
    auth::AccountSetup setup() const { return {endpoints, timings, client_id}; }
    auth::AccountServices services() const { return *auth::connect(setup()); }
    std::filesystem::path config_file() const { return home.game_dir() / "orvel_config.json"; }
    std::string file_text() const { return read_file(config_file()); }

    // A completed sign-in through the commands (one poll).
    void sign_in() {
        ASSERT_TRUE(call("start_device_auth"));
        auto done = call("poll_device_auth");
        ASSERT_TRUE(done) << done.error().message;
        ASSERT_EQ((*done)["success"], true);
    }

    TempHome home;
    FakeAccountServices fake;
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<CredentialStore> credentials = store;
    std::unique_ptr<AppState> state;
    std::shared_ptr<auth::PendingSignIn> pending;  // the account commands' pending sign-in
    DiagnosticsBuffer diagnostics;  // what the auth commands say
    EventRecorder events;
    RecordingOpener opener;
    Timings timings = production_timings();
    Endpoints endpoints;
    std::string client_id = TEST_CLIENT_ID;
    std::unique_ptr<CommandContext> context;
    CommandTable table;
};

}  // namespace orvel::testing
