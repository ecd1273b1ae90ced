// Searching: the request each service is sent (page size clamps, facets, filters and their order),
// the one record shape drawn from the services' real answers, and the failures.
#include <gtest/gtest.h>

#include "content/modrinth_client.h"
#include "content/search.h"
#include "content_fixture.h"
#include "core/utilities.h"

namespace orvel::testing {
namespace {

using content::SearchQuery;

// The members are built before SetUp runs, from the timings and state the base class already
// holds. The key variable is given directly, so each CurseForge search here has a key whatever the
// real environment contains.
class Search : public ContentFixture {
protected:
    http::Client client = *content::modrinth_client(timings.content);
    content::CurseForgeKeys keys{state, content::KeyVariable{"CURSEFORGE_API_KEY", "key"}};
    void SetUp() override {
        ContentFixture::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be checked
        // here before recorded answers are read or served.
        if (IsSkipped()) return;
        fakes.api.serve_json("/modrinth/v2/search", real_answer("5-service-answers/modrinth/searchProjects.json"));
        // The recorded answer holds one mod as an object under "data", while a search answers with
        // a list. Wrapping it in an array gives a search result of exactly one hit.
        Json mod = real_answer("5-service-answers/curseforge/getMod.json")["data"];
        fakes.api.serve_json("/curseforge/v1/mods/search", Json{{"data", Json::array({mod})}});
    }
    // Needs at least one request to have been made, since back() on an empty list is undefined.
    // Callers therefore run a search first.
    std::string last_target() const { return fakes.api.requests().back().target; }
};

// Cases write the facets as readable JSON and encode them here, so a mismatch points at the groups
// or their order.
std::string facets(const std::string& json) { return url_encode(json); }

TEST_F(Search, ModrinthIsAskedWithTheFacetsAndAClampedPage) {
    struct Case {
        const char* name;
        SearchQuery query;
        std::string target;
    };
    // The query fields stand in the order text, loader, version, offset, limit. The limit is held
    // between 1 and 100: 0 becomes 1, 500 becomes 100 and 30 stays. Text is not trimmed, so two
    // spaces arrive as %20%20.
    const Case cases[] = {
        {"limit 0 asks for 1", {"", "", "", 0, 0},
         "/modrinth/v2/search?query=&facets=" + facets(R"([["project_type:mod"]])") + "&index=downloads&offset=0&limit=1"},
        {"limit 500 asks for 100; two spaces kept", {"  ", "", "", 40, 500},
         "/modrinth/v2/search?query=%20%20&facets=" + facets(R"([["project_type:mod"]])") + "&index=downloads&offset=40&limit=100"},
        {"loader and version facets in order, unchanged", {"钠", "Fabric", "1.20.1", 0, 30},
         "/modrinth/v2/search?query=%E9%92%A0&facets=" +
             facets(R"([["project_type:mod"],["categories:Fabric"],["versions:1.20.1"]])") + "&index=downloads&offset=0&limit=30"},
    };
    for (const auto& c : cases) {
        // Asserted rather than expected, because after a failed search the last target could
        // belong to the case before.
        ASSERT_TRUE(content::search_modrinth_mods(client, endpoints.content, c.query)) << c.name;
        EXPECT_EQ(last_target(), c.target) << c.name;
    }
}

TEST_F(Search, CurseForgeFiltersFollowTheirFixedOrder) {
    // Sent with each search whatever the query says. The whole target is compared with this plus
    // the tail, so an extra, missing or moved parameter fails the case.
    const std::string base = "/curseforge/v1/mods/search?gameId=432&classId=6&sortField=6&sortOrder=desc";
    struct Case {
        const char* name;
        SearchQuery query;
        std::string tail;
    };
    // The page is held between 1 and 50 here. Text is trimmed, so " jei " becomes jei and blank
    // text drops the filter, and an offset of 0 sends no index. The loader has to match in exact
    // case: "neoforge" gives type 6, "Fabric" gives none.
    const Case cases[] = {
        {"limit 0 is a page of 1; blank words send no filter", {"  ", "", "", 0, 0}, "&pageSize=1"},
        {"limit 500 is a page of 50; offset 20 is the index", {" jei ", "", "", 20, 500},
         "&pageSize=50&searchFilter=jei&index=20"},
        {"neoforge and a version, nothing else", {"", "neoforge", "1.20.1", 0, 30}, "&pageSize=30&modLoaderType=6&gameVersion=1.20.1"},
        {"a loader written otherwise sends no type", {"", "Fabric", "", 0, 30}, "&pageSize=30"},
    };
    for (const auto& c : cases) {
        auto got = content::search_curseforge_mods(keys, client, endpoints.content, c.query);
        ASSERT_TRUE(got) << c.name << ": " << got.error().message;
        EXPECT_EQ(last_target(), base + c.tail) << c.name;
    }
}

TEST_F(Search, RealAnswersBecomeOneRecordShape) {
    auto modrinth = content::search_modrinth_mods(client, endpoints.content, {"", "", "", 0, 3});
    ASSERT_TRUE(modrinth) << modrinth.error().message;
    ASSERT_EQ(modrinth->size(), 3u);
    const Json first = content::to_json((*modrinth)[0]);
    // Compared as text, which also shows whether the download count is written as a whole number:
    // 3495309 and 3495309.0 would differ.
    EXPECT_EQ(first.dump(), Json({{"id", "P7dR8mSH"},
                                  {"name", "Fabric API"},
                                  {"summary", "Lightweight and modular API providing common hooks and intercompatibility "
                                              "measures utilized by mods using the Fabric toolchain."},
                                  {"iconUrl", "https://cdn.modrinth.com/data/P7dR8mSH/icon.png"},
                                  {"source", "modrinth"},
                                  {"loaders", {"fabric"}},
                                  {"gameVersions", {"1.14", "1.14.1"}},
                                  {"downloads", 3495309},
                                  {"updatedAt", "2023-07-03T13:58:41.940812Z"}})
                                .dump());

    auto curseforge = content::search_curseforge_mods(keys, client, endpoints.content, {"", "", "", 0, 3});
    ASSERT_TRUE(curseforge) << curseforge.error().message;
    // The query asks for 3, but the served list holds only the mod that SetUp wrapped.
    ASSERT_EQ(curseforge->size(), 1u);
    const auto& hit = (*curseforge)[0];
    EXPECT_EQ(hit.id, "420561");
    EXPECT_EQ(hit.name, "Mclogs - mclo.gs");
    EXPECT_EQ(hit.source, "curseforge");
    EXPECT_EQ(hit.icon_url, "https://media.forgecdn.net/avatars/thumbnails/1659/426/256/256/639057208443929348.png");
    // CurseForge hits carry no loaders of their own. Loader names found among a file's game
    // versions stay in game_versions, as the next test shows with "Forge".
    EXPECT_TRUE(hit.loaders.empty());
    // Every text of every latest file, each once, in order of first appearance.
    std::vector<std::string> expected;
    // Kept in a named variable because the loop below walks references into it. A linear search is
    // used instead of a set, which would sort the texts and lose their order.
    const Json mod = real_answer("5-service-answers/curseforge/getMod.json");
    for (const auto& file : mod["data"]["latestFiles"])
        for (const auto& v : file["gameVersions"])
            if (std::find(expected.begin(), expected.end(), v.get<std::string>()) == expected.end())
                expected.push_back(v.get<std::string>());
    EXPECT_EQ(hit.game_versions, expected);
}

TEST_F(Search, OddFieldsTakeTheirDefaults) {
    // Each field has the wrong type or an unwanted value. The numeric id becomes empty text, 2.5
    // downloads become 0, and versions given as text become an empty list. Of the categories only
    // "fabric" and "quilt" survive: "technology" is no loader, 7 is no text and "Forge" differs in
    // case.
    Json hits = Json::array({Json{{"project_id", 5},
                                  {"categories", {"fabric", "technology", 7, "quilt", "Forge"}},
                                  {"downloads", 2.5},
                                  {"versions", "1.20"}}});
    fakes.api.serve_json("/modrinth/v2/search", Json{{"hits", hits}});
    // A negative id becomes empty text. Counts written as floating point, 12.0 and 1e3, become 0
    // even though their values are whole. The logo has only a url, which is then used as the icon,
    // and the second mod has no logo at all.
    Json data = Json::array({Json{{"id", -3},
                                  {"downloadCount", 12.0},
                                  {"logo", Json{{"url", "u"}}},
                                  {"latestFiles", Json::array({Json{{"gameVersions", {"1.20.1", "Forge"}}}, Json{{"gameVersions", {"1.20.1"}}}})}},
                             Json{{"id", 7}, {"downloadCount", 1e3}}});
    // Serving the same path again replaces the answer that SetUp put there.
    fakes.api.serve_json("/curseforge/v1/mods/search", Json{{"data", data}});

    auto modrinth = content::search_modrinth_mods(client, endpoints.content, {});
    ASSERT_TRUE(modrinth);
    EXPECT_EQ(content::to_json(*modrinth).dump(),
              R"([{"id":"","name":"","summary":"","iconUrl":"","source":"modrinth","loaders":["fabric","quilt"],)"
              R"("gameVersions":[],"downloads":0,"updatedAt":""}])");
    auto curseforge = content::search_curseforge_mods(keys, client, endpoints.content, {});
    ASSERT_TRUE(curseforge);
    ASSERT_EQ(curseforge->size(), 2u);
    EXPECT_EQ((*curseforge)[0].id, "");
    EXPECT_EQ((*curseforge)[0].downloads, 0u);
    EXPECT_EQ((*curseforge)[0].icon_url, "u");
    // "1.20.1" stands in both files but is listed once, at its first place.
    EXPECT_EQ((*curseforge)[0].game_versions, (std::vector<std::string>{"1.20.1", "Forge"}));
    EXPECT_EQ((*curseforge)[1].icon_url, "");
    EXPECT_EQ((*curseforge)[1].downloads, 0u);
}

TEST_F(Search, AnswersWithoutHitsAreEmptyAndFailuresHaveTheirMessages) {
    // A missing "hits" and a "data" that is not a list both count as no results, not as errors.
    fakes.api.serve_json("/modrinth/v2/search", Json{{"offset", 0}});
    fakes.api.serve_json("/curseforge/v1/mods/search", Json{{"data", "none"}});
    auto none = content::search_modrinth_mods(client, endpoints.content, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto also_none = content::search_curseforge_mods(keys, client, endpoints.content, {});
    ASSERT_TRUE(also_none);
    EXPECT_TRUE(also_none->empty());

    // The status is judged before the body, so the empty body is not reported as a parse failure.
    fakes.api.serve("/modrinth/v2/search", "").fail_with(503);
    auto status = content::search_modrinth_mods(client, endpoints.content, {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "Modrinth 搜索失败: HTTP 503 Service Unavailable");
    fakes.api.serve("/modrinth/v2/search", "<html>");
    auto garbled = content::search_modrinth_mods(client, endpoints.content, {});
    ASSERT_FALSE(garbled);
    // rfind with position 0 matches only at the start. The rest of the message is the parser's own
    // text and is left unchecked.
    EXPECT_EQ(garbled.error().message.rfind("解析搜索结果失败: ", 0), 0u);
    // Stopped last, because no later search in this test could get an answer.
    fakes.api.stop();
    auto down = content::search_modrinth_mods(client, endpoints.content, {});
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().message.rfind("Modrinth 搜索请求失败: ", 0), 0u);
}

TEST_F(Search, PacksAskForTheirProjectTypeWithoutALoader) {
    fakes.api.serve_json("/modrinth/v2/search",
                         Json{{"hits", Json::array({Json{{"project_id", "s"}, {"categories", {"iris"}}, {"loaders", {"iris", "optifine"}}}})}});
    // The query names fabric, yet the expected facets hold only the project type and the version.
    // A limit of 0 is raised to 1, as for mods.
    auto resource = content::search_packs(client, endpoints.content, content::PackKind::resource, {"", "fabric", "1.20.1", 0, 0});
    ASSERT_TRUE(resource);
    EXPECT_EQ(last_target(), "/modrinth/v2/search?query=&facets=" +
                                 facets(R"([["project_type:resourcepack"],["versions:1.20.1"]])") +
                                 "&index=downloads&offset=0&limit=1");
    // The served hit does list loaders, but a resource pack's record leaves them out.
    EXPECT_TRUE((*resource)[0].loaders.empty());
    auto shader = content::search_packs(client, endpoints.content, content::PackKind::shader, {"", "", "", 0, 200});
    ASSERT_TRUE(shader);
    EXPECT_EQ(last_target(), "/modrinth/v2/search?query=&facets=" + facets(R"([["project_type:shader"]])") +
                                 "&index=downloads&offset=0&limit=100");
    // Shader loaders come from the hit's "loaders" list. Its categories name only iris, so reading
    // those would lose optifine.
    EXPECT_EQ((*shader)[0].loaders, (std::vector<std::string>{"iris", "optifine"}));
}

}  // namespace
}  // namespace orvel::testing
