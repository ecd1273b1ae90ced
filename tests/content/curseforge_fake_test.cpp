// The CurseForge stand-in takes its two POST lookups only as the service documents them and refuses
// what the service refuses, so a lookup our code built wrongly fails the tests that use it.
#include <gtest/gtest.h>

#include "content/modrinth_client.h"
#include "content_fixture.h"

namespace orvel::testing {
namespace {

class CurseForgeFake : public ContentFixture {
protected:
    http::Client client = *content::modrinth_client(timings.content);

    http::Response post(const std::string& path, const std::string& body, const std::string& content_type = "application/json",
                        bool with_key = true) {
        http::Request request{.method = "POST", .url = fakes.api.url("/curseforge" + path), .body = body};
        if (with_key) request.headers.emplace_back("x-api-key", "key");
        if (!content_type.empty()) request.headers.emplace_back("Content-Type", content_type);
        auto response = client.send(request);
        EXPECT_TRUE(response) << response.error().message;
        return response ? *response : http::Response{};
    }
};

TEST_F(CurseForgeFake, TheLookupsAnswerTheDocumentedBodyAndRefuseEveryOther) {
    fakes.curseforge_file_lookup(Json::array({fakes.curseforge_file(1, "one.jar", "", "1"),
                                              fakes.curseforge_file(2, "two.jar", "", "2")}));
    fakes.curseforge_projects({{7, 6}});

    // Known ids come back in {"data": [...]}, unknown ones are left out.
    auto files = post("/v1/mods/files", R"({"fileIds":[2,3]})");
    ASSERT_EQ(files.status, 200);
    auto data = parse_json(files.body);
    ASSERT_TRUE(data);
    ASSERT_EQ((*data)["data"].size(), 1u);
    EXPECT_EQ((*data)["data"][0]["id"], 2);
    auto mods = post("/v1/mods", R"({"modIds":[7,8],"filterPcOnly":true})", "application/json; charset=utf-8");
    ASSERT_EQ(mods.status, 200);
    EXPECT_EQ((*parse_json(mods.body))["data"][0]["id"], 7);

    // Without the key the service answers 403 with an empty body, whatever the request.
    auto keyless = post("/v1/mods/files", R"({"fileIds":[1]})", "application/json", false);
    EXPECT_EQ(keyless.status, 403);
    EXPECT_EQ(keyless.body, "");
    EXPECT_EQ(post("/v1/mods", R"({"modIds":[7]})", "application/json", false).status, 403);

    struct Refused {
        const char* name;
        const char* path;
        std::string body, content_type = "application/json";
    };
    const Refused refused[] = {
        {"not sent as JSON", "/v1/mods/files", R"({"fileIds":[1]})", "text/plain"},
        {"no content type", "/v1/mods/files", R"({"fileIds":[1]})", ""},
        {"not JSON at all", "/v1/mods/files", "fileIds=1"},
        {"a bare list", "/v1/mods/files", "[1,2]"},
        {"the other lookup's list", "/v1/mods/files", R"({"modIds":[1]})"},
        {"the list as one number", "/v1/mods/files", R"({"fileIds":1})"},
        {"ids as texts", "/v1/mods/files", R"({"fileIds":["1"]})"},
        {"an id with a fraction", "/v1/mods/files", R"({"fileIds":[1.5]})"},
        {"an id past 32 bits", "/v1/mods/files", R"({"fileIds":[4294967296]})"},
        {"empty body", "/v1/mods", ""},
        {"the file lookup's list", "/v1/mods", R"({"fileIds":[7]})"},
        {"filterPcOnly not a boolean", "/v1/mods", R"({"modIds":[7],"filterPcOnly":"yes"})"},
    };
    for (const auto& c : refused) EXPECT_EQ(post(c.path, c.body, c.content_type).status, 400) << c.name;
}

}  // namespace
}  // namespace orvel::testing
