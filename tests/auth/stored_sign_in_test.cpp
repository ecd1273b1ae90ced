// The stored sign-in: the start-up refresh, check_auth_status, logout, tokens moving out of older
// settings files, and the real keyring holding them.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "auth/device_sign_in.h"
#include "auth/stored_sign_in.h"
#include "auth_fixture.h"
#include "prefixed_store.h"
#include "platform/process.h"
#include "support/private_keyring.h"

namespace orvel::testing {
namespace {

using StoredSignIn = AuthFixture;

// A settings file as an older version wrote it: the sign-in with both tokens in the file.
const char* const OLD_FILE = R"({
  "username": "Alex_Fake",
  "max_memory": 4096,
  "use_rosetta": false,
  "ms_refresh_token": "refresh-old",
  "ms_access_token": "mc-access-old",
  "ms_uuid": "8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f",
  "ms_username": "Alex_Fake"
})";

TEST_F(StoredSignIn, WithoutARefreshTokenTheStartUpRefreshAsksNothing) {
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(fake.server.request_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(StoredSignIn, TheStartUpRefreshRenewsTheSignInAndThePlayerName) {
    sign_in();
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "TypedByHand"; }));
    fake.set_issue_refresh_tokens(false);
    fake.profile_name = "Alex_Renamed";
    const auto said = diagnostics.from_now();
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(said.text(), "");
    auto c = state->config();
    EXPECT_EQ(c.username, "Alex_Renamed");
    EXPECT_EQ(c.ms_username, "Alex_Renamed");
    EXPECT_EQ(store->items().at("ms_access_token"), "mc-access-2");
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-1") << "the reply had none: the one used stays";
    EXPECT_NE(file_text().find("\"ms_username\": \"Alex_Renamed\""), std::string::npos);
    EXPECT_EQ(form_fields(fake.server.requests_to(FakeAccountServices::TOKEN).back().body)["refresh_token"], "refresh-1");
}

TEST_F(StoredSignIn, ARejectedRefreshTokenChangesNothingAndCheckSaysItMayHaveExpired) {
    sign_in();
    const std::string file_before = file_text();
    const auto items_before = store->items();
    fake.set_refresh_accepted(false);
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(file_text(), file_before);
    EXPECT_EQ(store->items(), items_before);

    auto checked = call("check_auth_status");
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->dump(), Json::parse(R"({"success":true,"uuid":"8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f","username":"Alex_Fake",
        "access_token":null,"error":null,"user_code":null,"verification_uri":null,"message":"Token 可能已过期，请重新登录"})").dump());
    EXPECT_EQ(file_text(), file_before);
}

TEST_F(StoredSignIn, CheckAuthStatusRenewsOrReports) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) {
        c.ms_uuid = "8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f";
        c.ms_username = "Alex_Fake";
    }));
    auto signed_out = call("check_auth_status");
    ASSERT_TRUE(signed_out);
    EXPECT_EQ((*signed_out)["success"], false);
    EXPECT_EQ((*signed_out)["message"], "未登录") << "no refresh token: not signed in";

    sign_in();
    fake.server.on("POST", FakeAccountServices::XSTS, [](const HttpRequest&) { return HttpResponse::json({{"XErr", 2148916233}}, 401); });
    auto chain_failed = call("check_auth_status");
    ASSERT_TRUE(chain_failed);
    EXPECT_EQ((*chain_failed)["success"], true);
    EXPECT_EQ((*chain_failed)["message"], "Token 刷新成功但获取玩家信息失败: 此账户没有 Xbox Live 账户，请先创建");
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-1") << "the new tokens are dropped";

    fake.server.on("POST", FakeAccountServices::XSTS, [](const HttpRequest&) {
        return HttpResponse::json({{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", Json::array({Json{{"uhs", "u"}}})}}}});
    });
    auto renewed = call("check_auth_status");
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_EQ((*renewed)["success"], true);
    EXPECT_EQ((*renewed)["username"], "Alex_Fake");
    EXPECT_EQ((*renewed)["message"], nullptr);
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-3");
}

// A signal one thread gives and another waits for, every wait with a time limit: code that never
// gives it makes the test fail instead of hanging until ctest's cut-off.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;  // guards open_
    std::condition_variable changed_;
    bool open_ = false;
};

// Opens the gate when the scope ends, whatever ended it: a held request is let go before its caller
// is waited for.
struct OpenAtEnd {
    Gate& gate;
    ~OpenAtEnd() { gate.open(); }
};

// Waits for a background call, for a limited time.
template <class T>
bool finished(std::future<T>& call) {
    return call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// A refresh releases the settings while it talks to the services; a sign-out, or a new sign-in,
// finished meanwhile must win over what the refresh brings back. The first request to one route is
// held (after opening `asked`) until `release` opens, at most half a minute; every request gets
// `answer`.
class RefreshOvertaken : public StoredSignIn {
protected:
    void hold_first(const char* path, Gate& asked, Gate& release, std::function<HttpResponse()> answer) {
        auto seen = std::make_shared<std::atomic<bool>>(false);
        fake.server.on("POST", path, [&asked, &release, answer = std::move(answer), seen](const HttpRequest&) {
            if (!seen->exchange(true)) {
                asked.open();
                (void)release.wait();
            }
            return answer();
        });
    }
    static HttpResponse xbl_answer() {
        return HttpResponse::json({{"Token", "xbl-token"}, {"DisplayClaims", {{"xui", Json::array({Json{{"uhs", "h"}}})}}}});
    }
};

TEST_F(RefreshOvertaken, ASignOutDuringARefreshWins) {
    sign_in();
    Gate asked, release;
    hold_first(FakeAccountServices::XBL, asked, release, xbl_answer);
    auto refresh = std::async(std::launch::async, [&] { auth::startup_refresh(*state, setup(), diagnostics); });
    OpenAtEnd let_go{release};
    ASSERT_TRUE(asked.wait()) << "the refresh never reached the service";
    ASSERT_TRUE(call("logout"));
    const std::string signed_out_file = file_text();
    release.open();
    ASSERT_TRUE(finished(refresh));
    EXPECT_FALSE(state->config().ms_uuid);
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(file_text(), signed_out_file);
}

TEST_F(RefreshOvertaken, ANewSignInDuringACheckWins) {
    sign_in();
    Gate asked, release;
    std::atomic<int> logins = 10;
    hold_first(FakeAccountServices::LOGIN, asked, release,
               [&] { return HttpResponse::json({{"access_token", "mc-access-" + std::to_string(++logins)}}); });
    auto check = std::async(std::launch::async, [&] { return call("check_auth_status"); });
    OpenAtEnd let_go{release};
    ASSERT_TRUE(asked.wait()) << "the check never reached the service";
    fake.profile_name = "Newly_Signed_In";
    sign_in();
    release.open();
    ASSERT_TRUE(finished(check));
    auto checked = check.get();
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ((*checked)["username"], "Newly_Signed_In") << "it reports what is stored now";
    EXPECT_EQ(state->config().ms_username, "Newly_Signed_In");
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-3") << "the sign-in's, not the refresh's refresh-2";
}

// A new sign-in whose token reply carries no refresh token keeps the stored one, so the refresh token
// alone cannot tell it from the sign-in a refresh started from: another account signed in meanwhile
// must not be replaced by the refreshed old one.
TEST_F(RefreshOvertaken, ANewSignInWithoutARefreshTokenDuringARefreshWins) {
    sign_in();
    Gate asked, release;
    hold_first(FakeAccountServices::XBL, asked, release, xbl_answer);
    // The second account's game token is the second one the fake hands out.
    fake.server.on("GET", FakeAccountServices::PROFILE, [](const HttpRequest& r) {
        if (r.header("Authorization") == "Bearer mc-access-2")
            return HttpResponse::json({{"id", "22222222222222222222222222222222"}, {"name", "Second_Account"}});
        return HttpResponse::json({{"id", "8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f"}, {"name", "Alex_Fake"}});
    });
    fake.set_issue_refresh_tokens(false);
    auto refresh = std::async(std::launch::async, [&] { auth::startup_refresh(*state, setup(), diagnostics); });
    OpenAtEnd let_go{release};
    ASSERT_TRUE(asked.wait()) << "the refresh never reached the service";
    sign_in();
    ASSERT_EQ(state->config().ms_username, "Second_Account");
    release.open();
    ASSERT_TRUE(finished(refresh));
    EXPECT_EQ(state->config().ms_username, "Second_Account");
    EXPECT_EQ(state->config().username, "Second_Account");
    EXPECT_EQ(store->items().at("ms_access_token"), "mc-access-2");
    EXPECT_NE(file_text().find("Second_Account"), std::string::npos);
}

TEST_F(StoredSignIn, LogoutClearsTheFourFieldsTwiceInARow) {
    sign_in();
    ASSERT_TRUE(call("start_device_auth"));
    for (int i = 0; i < 2; ++i) {
        std::filesystem::remove(config_file());
        auto out = call("logout");
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(*out, nullptr);
        ASSERT_TRUE(std::filesystem::exists(config_file())) << "each sign-out writes the file";
    }
    const std::string text = file_text();
    for (const char* key : {"ms_refresh_token", "ms_access_token", "ms_uuid", "ms_username"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(state->config().username, "Alex_Fake") << "the player name stays";
    EXPECT_TRUE(pending->current()) << "a pending sign-in stays";
}

// A keyring that was locked (or a D-Bus call that timed out) at start-up: the tokens are still in the
// store, the record does not know them, and a sign-out must still remove them, or the next start signs
// the player in again from the refresh token.
TEST_F(StoredSignIn, LogoutRemovesTheTokensAStoreThatFailedItsFirstReadStillHolds) {
    sign_in();
    store->fail_reads = true;
    start();
    store->fail_reads = false;
    ASSERT_EQ(state->config().ms_refresh_token, std::nullopt) << "the locked store gave nothing";
    ASSERT_EQ(state->config().ms_username, "Alex_Fake");

    auto out = call("logout");
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(store->items().count("ms_refresh_token"), 0u);
    EXPECT_EQ(store->items().count("ms_access_token"), 0u);

    start();
    EXPECT_EQ(state->config().ms_refresh_token, std::nullopt) << "the next start finds no sign-in";
    EXPECT_EQ(state->config().ms_username, std::nullopt);
}

// A store that refuses the removal makes the sign-out fail with the store's own words.
TEST_F(StoredSignIn, LogoutReportsAStoreThatRefusesTheRemoval) {
    sign_in();
    store->fail_reads = true;
    start();
    store->fail_reads = false;
    store->fail_writes = true;
    auto out = call("logout");
    ASSERT_FALSE(out);
    EXPECT_FALSE(out.error().message.empty());
    store->fail_writes = false;
    ASSERT_TRUE(call("logout")) << "a later sign-out tries the removal again";
    EXPECT_EQ(store->items().count("ms_refresh_token"), 0u);
}

const char* const SIGN_OUT_AWAY_LINE = "退出登录时无法连接系统凭据服务，微软账号令牌未能删除，将在下次启动时删除\n";
const char* const SIGN_OUT_FINISHED_LINE = "已删除系统凭据存储中不属于已登录账号的微软账号令牌\n";

// A sign-out while the keyring is away: no deletion reaches it, so the token items stay. The settings
// file, which names no account after the sign-out, records it, the log says so, and the next start,
// with the keyring and its items back, removes them without ever using them.
TEST_F(StoredSignIn, ASignOutWhileTheStoreIsAwayIsFinishedAtTheNextStart) {
    for (bool restarted_away : {false, true}) {
        SCOPED_TRACE(restarted_away ? "away since start-up" : "gone while running");
        sign_in();
        store->absent = true;
        if (restarted_away) start();
        {
            const auto log = diagnostics.from_now();
            auto out = call("logout");
            ASSERT_TRUE(out) << out.error().message;
            EXPECT_EQ(*out, nullptr);
            EXPECT_EQ(log.text(), SIGN_OUT_AWAY_LINE);
        }
        EXPECT_EQ(store->items().size(), 2u) << "the store kept both items";
        EXPECT_EQ(file_text().find("ms_uuid"), std::string::npos) << "the file records the sign-out";

        store->absent = false;
        const std::size_t asked = fake.server.request_count();
        start();
        EXPECT_EQ(state->config().ms_refresh_token, std::nullopt) << "never taken";
        EXPECT_EQ(state->config().ms_access_token, std::nullopt) << "never taken";
        const auto log = diagnostics.from_now();
        auth::startup_refresh(*state, setup(), diagnostics);
        EXPECT_EQ(log.text(), SIGN_OUT_FINISHED_LINE);
        EXPECT_EQ(fake.server.request_count(), asked) << "no refresh";
        EXPECT_TRUE(store->items().empty());
        EXPECT_EQ((*call("check_auth_status"))["message"], "未登录");
        EXPECT_EQ(file_text().find("ms_uuid"), std::string::npos);
    }
}

// Items of another sign-in are the record's as long as the settings name its account: a start finds
// them, uses them and logs nothing. Without a file at all, nobody is signed in.
TEST_F(StoredSignIn, TokenItemsAreTakenOnlyWhileTheSettingsNameTheAccount) {
    sign_in();
    start();
    EXPECT_EQ(state->config().ms_refresh_token, "refresh-1");
    // A deleted settings file records no sign-out: the sign-in stays.
    std::filesystem::remove(config_file());
    start();
    EXPECT_EQ(state->config().ms_refresh_token, "refresh-1");
    // A file that names no account is one: its tokens are never taken, and the start-up removes them.
    home.write(".local/share/com.quendry.orvel/.minecraft/orvel_config.json",
               R"({"username":"Steve","max_memory":2048,"use_rosetta":false})");
    start();
    EXPECT_EQ(state->config().ms_refresh_token, std::nullopt);
    const auto log = diagnostics.from_now();
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(log.text(), SIGN_OUT_FINISHED_LINE);
    EXPECT_TRUE(store->items().empty());
}

TEST_F(StoredSignIn, TokensOfAnOlderFileMoveToTheStoreAtStartUp) {
    home.write(".local/share/com.quendry.orvel/.minecraft/orvel_config.json", OLD_FILE);
    start();
    EXPECT_EQ(state->config().ms_access_token, "mc-access-old") << "the older file loads with its sign-in";
    fake.set_refresh_accepted(false);  // the refresh fails: only the move happens
    auth::startup_refresh(*state, setup(), diagnostics);
    const std::string text = file_text();
    EXPECT_EQ(text.find("refresh-old"), std::string::npos);
    EXPECT_EQ(text.find("mc-access-old"), std::string::npos);
    EXPECT_NE(text.find("\"ms_uuid\""), std::string::npos);
    EXPECT_NE(text.find("\"max_memory\": 4096"), std::string::npos);
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-old");
    EXPECT_EQ(store->items().at("ms_access_token"), "mc-access-old");

    start();  // the next start reads them back from the store
    EXPECT_EQ(state->config().ms_refresh_token, "refresh-old");
    EXPECT_EQ(state->config().ms_access_token, "mc-access-old");
}

TEST_F(StoredSignIn, AFileWithoutTokensIsLeftAlone) {
    home.write(".local/share/com.quendry.orvel/.minecraft/orvel_config.json",
               R"({"username":"Steve","max_memory":2048,"use_rosetta":false})");
    start();
    auth::move_file_tokens_to_store(*state);
    EXPECT_EQ(file_text(), R"({"username":"Steve","max_memory":2048,"use_rosetta":false})");
}

std::optional<std::string> keyring_item(const std::string& account) {
    auto found = process::run({"secret-tool", "lookup", "service", CREDENTIAL_SERVICE, "account", account},
                              std::chrono::seconds(60));
    if (!found || found->output.empty()) return std::nullopt;
    return found->output;
}

// The real Secret Service (CI runs the tests inside a D-Bus session with an unlocked gnome-keyring),
// its items under a name of this test run; each test starts signed in.
class RealKeyring : public StoredSignIn {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no D-Bus session bus";
        keyring = std::make_shared<PrefixedStore>(system_credential_store(),
                                                  "orvel_test_" + std::to_string(std::random_device{}()) + "_");
        credentials = keyring;
        start();
        sign_in();
    }
    // Run outside CI this is the developer's own keyring: the items go even when a check stops early.
    void TearDown() override {
        if (!keyring) return;
        (void)keyring->remove("ms_refresh_token");
        (void)keyring->remove("ms_access_token");
    }
    std::optional<std::string> item(const std::string& account) const { return keyring_item(keyring->prefix() + account); }

    std::shared_ptr<PrefixedStore> keyring;
};

TEST_F(RealKeyring, HoldsTheTokensAcrossARestart) {
    EXPECT_EQ(item("ms_refresh_token"), "refresh-1");
    EXPECT_EQ(item("ms_access_token"), "mc-access-1");
    EXPECT_EQ(file_text().find("mc-access-1"), std::string::npos);

    start();
    EXPECT_EQ(state->config().ms_access_token, "mc-access-1");
    EXPECT_EQ(state->config().ms_username, "Alex_Fake");
    ASSERT_TRUE(call("logout"));
    EXPECT_EQ(item("ms_refresh_token"), std::nullopt);
    EXPECT_EQ(item("ms_access_token"), std::nullopt);
}

// A sign-out while the keyring is away, with the real one: the sign-out runs in a process of its own
// whose session bus does not exist, and the next start in this one, where the keyring is, with the
// items still in it.
TEST_F(RealKeyring, ASignOutWhileItIsAwayIsFinishedWhenItIsBack) {
    auto variables = home.variables();
    variables["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/orvel-bus";
    auto child = process::run({ORVEL_SIGN_OUT_CHILD, keyring->prefix()}, std::chrono::seconds(120),
                              {.extra_env = variables});
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_EQ(child->exit_code, 0) << child->output;
    EXPECT_EQ(child->output, SIGN_OUT_AWAY_LINE);
    EXPECT_EQ(item("ms_refresh_token"), "refresh-1") << "the keyring was away";
    EXPECT_EQ(item("ms_access_token"), "mc-access-1");
    EXPECT_EQ(file_text().find("ms_uuid"), std::string::npos);

    const std::size_t asked = fake.server.request_count();
    start();
    EXPECT_EQ(state->config().ms_refresh_token, std::nullopt);
    const auto log = diagnostics.from_now();
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(log.text(), SIGN_OUT_FINISHED_LINE);
    EXPECT_EQ(fake.server.request_count(), asked) << "the stale refresh token was never sent";
    EXPECT_EQ(item("ms_refresh_token"), std::nullopt);
    EXPECT_EQ(item("ms_access_token"), std::nullopt);
    EXPECT_EQ(state->config().ms_username, std::nullopt);
}

// A keyring of the test's own (on a bus of its own), stopped while the launcher runs and started again
// before a later start, as a player's keyring daemon that quits and comes back.
class KeyringComingAndGoing : public StoredSignIn {
protected:
    void SetUp() override {
        keyring = std::make_unique<PrivateKeyring>();
        ORVEL_NEED_PRIVATE_KEYRING(*keyring);
        credentials = system_credential_store();
        start();
    }
    std::optional<std::string> item(const std::string& account) const {
        auto found = system_credential_store()->read(account);
        EXPECT_TRUE(found) << found.error().message;
        return found ? *found : std::nullopt;
    }
    // The settings page's save of both keys, as typed.
    void save_keys(const std::string& ai, const std::string& curseforge) {
        auto page = call("get_config");
        ASSERT_TRUE(page) << page.error().message;
        (*page)["ai_api_key"] = ai;
        (*page)["curseforge_api_key"] = curseforge;
        auto saved = dispatch(table, "save_config", {{"config", *page}}, *context);
        ASSERT_TRUE(saved) << saved.error().message;
    }

    std::unique_ptr<PrivateKeyring> keyring;
};

// The other keys stay stored all along; a sign-out never waits on storing them again, so it holds
// with the keyring away: at a start with the keyring still away, and at the next with it back, which
// removes the token items without using them.
TEST_F(KeyringComingAndGoing, ASignOutWhileItIsAwayHoldsWithOtherKeysStored) {
    sign_in();
    save_keys("sk-assistant", "cf-key");
    ASSERT_EQ(item("ai_api_key"), "sk-assistant");
    ASSERT_EQ(item("ms_refresh_token"), "refresh-1");

    keyring->stop();
    for (int i = 0; i < 2; ++i) {
        const auto log = diagnostics.from_now();
        auto out = call("logout");
        ASSERT_TRUE(out) << "sign-out " << i + 1 << ": " << out.error().message;
        EXPECT_EQ(log.text(), SIGN_OUT_AWAY_LINE);
    }
    EXPECT_EQ(file_text().find("ms_uuid"), std::string::npos) << "the file records the sign-out";

    const std::size_t asked = fake.server.request_count();
    start();  // the keyring still away
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(state->config().ms_refresh_token, std::nullopt);
    EXPECT_EQ((*call("check_auth_status"))["message"], "未登录");

    keyring->start();
    EXPECT_EQ(item("ms_refresh_token"), "refresh-1") << "the keyring kept it while away";
    start();
    EXPECT_EQ(state->config().ms_refresh_token, std::nullopt) << "never taken";
    const auto log = diagnostics.from_now();
    auth::startup_refresh(*state, setup(), diagnostics);
    EXPECT_EQ(log.text(), SIGN_OUT_FINISHED_LINE);
    EXPECT_EQ(fake.server.request_count(), asked) << "the old refresh token was never sent";
    EXPECT_EQ(item("ms_refresh_token"), std::nullopt);
    EXPECT_EQ(item("ms_access_token"), std::nullopt);
    EXPECT_EQ((*call("check_auth_status"))["message"], "未登录");
    EXPECT_EQ(state->config().ai_api_key, "sk-assistant") << "the other keys stay";
    EXPECT_EQ(state->config().curseforge_api_key, "cf-key");
}

}  // namespace
}  // namespace orvel::testing
