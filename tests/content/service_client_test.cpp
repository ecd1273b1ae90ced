// The content client and the CurseForge request: which key is sent (and that none leaves the machine
// without one), the request's shape, its failures, and the key never following a redirect elsewhere.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "content/curseforge_request.h"
#include "content/modrinth_client.h"
#include "content_fixture.h"

namespace orvel::testing {
namespace {

using content::curseforge_api_key;
using content::curseforge_key_variable;
using content::CurseForgeKeys;
using content::curseforge_request;

// The client and state are shared by the tests, while each test builds its own CurseForgeKeys to
// choose where the key comes from.
class CurseForgeRequest : public ContentFixture {
protected:
    http::Client client = *content::modrinth_client(timings.content);
    // Passing nullopt removes a stored key. A failed assertion here leaves only this helper, not
    // the test that called it.
    void store_key(std::optional<std::string> key) {
        ASSERT_TRUE(state.update_config([&](AppConfig& c) { c.curseforge_api_key = key; }, SettingsFolder::create));
    }
};

TEST_F(CurseForgeRequest, TheKeyComesFromTheFirstSourceThatHasOne) {
    struct Case {
        const char* name;
        std::optional<std::string> env, zod, stored;
        std::string build;
        std::optional<std::string> expected;
    };
    // The order is first variable, second variable, stored key, build key, and a blank value at
    // one step passes on to the next. Variables are trimmed, so " zod-key " gives "zod-key", but a
    // stored key is used as it stands. An empty build key ends in nullopt.
    const Case cases[] = {
        {"first variable, trimmed; the settings are not read", "  env-key \t", "zod", "stored", "build", "env-key"},
        {"a blank first variable falls to the second, trimmed", "   ", " zod-key ", "stored", "build", "zod-key"},
        {"the stored key as stored, trailing space kept", std::nullopt, std::nullopt, "stored-key ", "build", "stored-key "},
        {"a blank stored key falls to the build's", std::nullopt, "", "  ", "build-key", "build-key"},
        {"no source at all", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt},
        {"a variable that is not UTF-8 counts as absent", "\xff\xfe", std::nullopt, "stored", "", "stored"},
    };
    for (const auto& c : cases) {
        // Stands in for the process environment, so keys set on the machine running the test
        // cannot change the outcome.
        const app_folders::EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "CURSEFORGE_API_KEY") return c.env;
            if (std::string_view(name) == "ZOD_CURSEFORGE_API_KEY") return c.zod;
            return std::nullopt;
        };
        // Run for each case, nullopt included, because state outlives the loop and would otherwise
        // still hold the previous case's key.
        store_key(c.stored);
        EXPECT_EQ(curseforge_api_key(CurseForgeKeys{state, curseforge_key_variable(env), c.build}), c.expected) << c.name;
    }
}

TEST_F(CurseForgeRequest, WithoutAnyKeyNothingIsSent) {
    const CurseForgeKeys none{state, std::nullopt, ""};
    auto got = curseforge_request(none, client, endpoints.content, "mods/search?gameId=432");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "未配置 CurseForge API Key，请到 https://console.example/keys 申请后填入设置");
    // Shows that the refusal happens before sending, and is not an answer from the server.
    EXPECT_EQ(fakes.api.request_count(), 0u);
}

TEST_F(CurseForgeRequest, GetAndPostCarryTheKeyAndThePostItsJsonBody) {
    const CurseForgeKeys keys{state, content::KeyVariable{"CURSEFORGE_API_KEY", "k1"}};
    fakes.api.serve_json("/curseforge/v1/mods/search", Json{{"data", Json::array()}});
    // The lookup answers with the ids it read from the posted body, so getting [1,2] back proves
    // the body arrived and was understood.
    fakes.curseforge_lookup("/v1/mods", [](const std::vector<std::int64_t>& ids) { return Json(ids); });

    // The path comes with its query already encoded and has to arrive unchanged. Encoding it again
    // would turn %20 into %2520.
    auto got = curseforge_request(keys, client, endpoints.content, "mods/search?gameId=432&x=%20");
    ASSERT_TRUE(got) << got.error().message;
    // Giving a JSON body is what makes the request a POST.
    auto posted = curseforge_request(keys, client, endpoints.content, "mods", Json{{"modIds", {1, 2}}});
    ASSERT_TRUE(posted) << posted.error().message;
    EXPECT_EQ((*posted)["data"], Json::array({1, 2}));

    auto requests = fakes.api.requests();
    // Asserted because the checks below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/curseforge/v1/mods/search?gameId=432&x=%20");
    EXPECT_EQ(requests[0].header("x-api-key"), "k1");
    EXPECT_EQ(requests[0].header("user-agent"), content::CONTENT_USER_AGENT);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("x-api-key"), "k1");
    EXPECT_EQ(requests[1].body, R"({"modIds":[1,2]})");
    EXPECT_NE(requests[1].header("content-type").find("application/json"), std::string::npos);
}

TEST_F(CurseForgeRequest, FailuresEachHaveTheirMessage) {
    const CurseForgeKeys keys{state, content::KeyVariable{"CURSEFORGE_API_KEY", "k1"}};
    fakes.api.serve("/curseforge/v1/missing", "{\"error\": \"x\"}").fail_with(404);
    fakes.api.serve("/curseforge/v1/empty", "", "application/json");
    // The limit has to be lowered before the client is built from it. The fixture's own client was
    // built earlier with the longer limit, hence a second one. The slow answer takes 3 seconds
    // against 300 milliseconds, so it cannot arrive in time.
    timings.content.service_total = std::chrono::milliseconds(300);
    http::Client quick = *content::modrinth_client(timings.content);
    fakes.api.serve_json("/curseforge/v1/slow", Json::object()).delay(std::chrono::seconds(3));

    auto missing = curseforge_request(keys, quick, endpoints.content, "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "官方 API HTTP 404 Not Found");
    // The status is a success here, so the empty body fails only when it is parsed as JSON.
    auto empty = curseforge_request(keys, quick, endpoints.content, "empty");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message.rfind("官方 API 解析失败: ", 0), 0u) << empty.error().message;
    auto slow = curseforge_request(keys, quick, endpoints.content, "slow");
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().message.rfind("官方 API 请求失败: ", 0), 0u) << slow.error().message;
    // The message has to name the timeout, to tell it apart from other request failures that share
    // the prefix.
    EXPECT_NE(slow.error().message.find("Timeout"), std::string::npos) << slow.error().message;
}

TEST_F(CurseForgeRequest, TheKeyNeverFollowsARedirectToAnotherHost) {
    const CurseForgeKeys keys{state, content::KeyVariable{"CURSEFORGE_API_KEY", "secret-key"}};
    // A second server with its own request log, so what reaches the redirect's target can be
    // inspected separately.
    FakeHttpServer elsewhere;
    elsewhere.serve_json("/data", Json{{"data", Json::array()}});
    fakes.api.serve("/curseforge/v1/moved", "").redirect(elsewhere.url("/data"));
    auto got = curseforge_request(keys, client, endpoints.content, "moved");
    // The redirect has to be followed and answered. Otherwise the missing key below would prove
    // nothing, as no request would have reached the second server.
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].has_header("x-api-key"));
}

}  // namespace
}  // namespace orvel::testing
