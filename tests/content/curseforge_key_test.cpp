// A CurseForge key typed on the settings page serves the very next CurseForge search, in the same
// run: the commands as the page calls them, against a search that, like the service, refuses a
// request without a key.
#include <gtest/gtest.h>

#include "content/commands.h"
#include "content/curseforge_request.h"
#include "content_fixture.h"
#include "core/core_commands.h"
#include "core/startup.h"
#include "support/private_keyring.h"

namespace orvel::testing {
namespace {

class CurseForgeKeyFromSettings : public ContentFixture {
protected:
    CommandTable table;

    void SetUp() override {
        ContentFixture::SetUp();
        if (IsSkipped()) return;
        register_settings_commands(table);
        content::register_content_commands(table, log, {std::nullopt, installer_java});
        const Json mod = real_answer("5-service-answers/curseforge/getMod.json")["data"];
        fakes.api.on("GET", "/curseforge/v1/mods/search", [mod](const HttpRequest& request) {
            if (request.header("x-api-key").empty()) return HttpResponse::text("", 403);
            return HttpResponse::json({{"data", Json::array({mod})},
                                       {"pagination", {{"index", 0}, {"pageSize", 30}, {"resultCount", 1}, {"totalCount", 1}}}});
        });
    }
    Result<Json> call(const std::string& name, const Json& args = Json::object()) {
        return dispatch(table, name, args, context);
    }
    // The settings page's save: the record it read, with the key field as typed.
    void save_key(const std::string& typed) {
        auto page = call("get_config");
        ASSERT_TRUE(page) << page.error().message;
        (*page)["curseforge_api_key"] = typed;
        auto saved = call("save_config", {{"config", *page}});
        ASSERT_TRUE(saved) << saved.error().message;
    }
    Result<Json> search() {
        return call("search_mods", {{"query", "logs"}, {"loader", ""}, {"mcVersion", ""}, {"source", "curseforge"},
                                    {"offset", 0}, {"limit", 30}});
    }
    std::string last_key_sent() const { return fakes.api.requests_to("/curseforge/v1/mods/search").back().header("x-api-key"); }
};

TEST_F(CurseForgeKeyFromSettings, TheNextSearchSendsTheKeyJustSavedAndEachLaterOne) {
    if (*content::DEFAULT_CURSEFORGE_API_KEY == '\0') {
        auto without = search();
        ASSERT_FALSE(without);
        EXPECT_EQ(without.error().message.rfind("未配置 CurseForge API Key", 0), 0u) << without.error().message;
        EXPECT_EQ(fakes.api.request_count(), 0u);
    }

    save_key("  cf-first-key ");
    auto first = search();
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0]["id"], "420561");
    EXPECT_EQ(last_key_sent(), "cf-first-key");

    // A changed key is sent from the next search on, with nothing restarted.
    save_key("cf-second-key");
    ASSERT_TRUE(search());
    EXPECT_EQ(last_key_sent(), "cf-second-key");

    // Saving the rest of the settings without typing a key keeps the stored one.
    auto page = call("get_config");
    ASSERT_TRUE(page);
    (*page)["username"] = "Alex";
    ASSERT_TRUE(call("save_config", {{"config", *page}}));
    ASSERT_TRUE(search());
    EXPECT_EQ(last_key_sent(), "cf-second-key");
}

// A key an older version stored with a control character (saving one is refused now), or one from
// the environment, is not sent: the service would answer 400, and CR or LF would split the header.
// The message names where the key came from.
TEST_F(CurseForgeKeyFromSettings, AKeyWithAControlCharacterIsNotSent) {
    ASSERT_TRUE(state.update_config([](AppConfig& c) { c.curseforge_api_key = "cf-\x1b[0m"; }, SettingsFolder::create));
    auto stored = search();
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message, "官方 API 请求失败: curseforge_api_key 含有换行符或控制字符，请在设置中重新填写");
    {
        // The variable as start-up reads it and hands it to the commands.
        const app_folders::EnvLookup env = [](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "CURSEFORGE_API_KEY") return "cf-\x01";
            return std::nullopt;
        };
        CommandTable with_variable;
        content::register_content_commands(with_variable, log, {content::curseforge_key_variable(env), installer_java});
        auto from_env = dispatch(with_variable, "search_mods",
                                 {{"query", "logs"}, {"loader", ""}, {"mcVersion", ""}, {"source", "curseforge"},
                                  {"offset", 0}, {"limit", 30}},
                                 context);
        ASSERT_FALSE(from_env);
        EXPECT_EQ(from_env.error().message, "官方 API 请求失败: CURSEFORGE_API_KEY 含有换行符或控制字符，请在设置中重新填写");
    }
    EXPECT_EQ(fakes.api.request_count(), 0u);
}

// A key cleared on the settings page while the keyring is away (a keyring of the test's own, stopped
// under the running launcher): the page's save holds, the key is never read back, not at a start with
// the keyring still away nor at the next one that reaches it, which removes the item; no search sends
// it in between.
class ClearedWhileTheKeyringIsAway : public CurseForgeKeyFromSettings {
protected:
    void SetUp() override {
        keyring = std::make_unique<PrivateKeyring>();
        ORVEL_NEED_PRIVATE_KEYRING(*keyring);
        CurseForgeKeyFromSettings::SetUp();
        if (IsSkipped()) return;
        start();
    }
    // A start of the launcher as start-up makes it, with the real credential store.
    void start() {
        DiagnosticsBuffer said;
        started = start_core(startup_folders(home.env()), said, system_credential_store());
        context_of_start = std::make_unique<CommandContext>(CommandContext{*started, events, opener, endpoints, timings});
    }
    Result<Json> call_started(const std::string& name, const Json& args = Json::object()) {
        return dispatch(table, name, args, *context_of_start);
    }
    // Sends no request without a key: the service would refuse it.
    void expect_no_key_sent() {
        const std::size_t before = fakes.api.request_count();
        auto found = call_started("search_mods", {{"query", "logs"}, {"loader", ""}, {"mcVersion", ""},
                                                  {"source", "curseforge"}, {"offset", 0}, {"limit", 30}});
        if (*content::DEFAULT_CURSEFORGE_API_KEY == '\0') {
            ASSERT_FALSE(found);
            EXPECT_EQ(fakes.api.request_count(), before);
        } else {
            EXPECT_NE(last_key_sent(), "cf-old");
        }
        EXPECT_EQ(started->config().curseforge_api_key, std::nullopt);
    }
    std::optional<std::string> item() const {
        auto found = system_credential_store()->read("curseforge_api_key");
        EXPECT_TRUE(found) << found.error().message;
        return found ? *found : std::nullopt;
    }

    std::unique_ptr<PrivateKeyring> keyring;
    std::unique_ptr<AppState> started;
    std::unique_ptr<CommandContext> context_of_start;
};

TEST_F(ClearedWhileTheKeyringIsAway, IsNeverSentAndGoneAtTheNextStartThatReachesIt) {
    auto typed = [&](const std::string& key) {
        auto page = call_started("get_config");
        ASSERT_TRUE(page) << page.error().message;
        (*page)["curseforge_api_key"] = key;
        auto saved = call_started("save_config", {{"config", *page}});
        ASSERT_TRUE(saved) << saved.error().message;
    };
    typed("cf-old");
    ASSERT_EQ(item(), "cf-old");

    keyring->stop();
    typed("");
    expect_no_key_sent();
    start();
    expect_no_key_sent();

    keyring->start();
    EXPECT_EQ(item(), "cf-old") << "the keyring kept the item while away";
    start();
    expect_no_key_sent();
    EXPECT_EQ(item(), std::nullopt);
    EXPECT_EQ(read_file(home.game_dir() / "orvel_config.json").find("pending_secret_removals"), std::string::npos);
    start();
    expect_no_key_sent();
}

}  // namespace
}  // namespace orvel::testing
