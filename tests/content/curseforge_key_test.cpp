// A CurseForge key typed on the settings page serves the very next CurseForge search, in the same
// run: the commands as the page calls them, against a search that, like the service, refuses a
// request without a key.
#include <gtest/gtest.h>

#include "content/commands.h"
#include "content/curseforge_request.h"
#include "content_fixture.h"
#include "core/core_commands.h"

namespace orvel::testing {
namespace {

class CurseForgeKeyFromSettings : public ContentFixture {
protected:
    CommandTable table;

    void SetUp() override {
        ContentFixture::SetUp();
        if (IsSkipped()) return;
        register_settings_commands(table);
        content::register_content_commands(table, log, std::nullopt);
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

}  // namespace
}  // namespace orvel::testing
