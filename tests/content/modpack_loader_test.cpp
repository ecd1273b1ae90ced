// The exact loader version a modpack's loader text means, chosen among what each loader's service
// lists.
#include <gtest/gtest.h>

#include "content/modpack_loader.h"
#include "content/modrinth_client.h"
#include "content_fixture.h"

namespace orvel::testing {
namespace {

using content::pick_matching_version;

TEST(PickMatchingVersion, TheNewestCandidateThatBeginsWithTheWantedText) {
    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::string wanted;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"a wildcard", {"0.16.0", "0.15.11", "0.15.7"}, "0.15.x", "0.15.11"},
        {"an exact pin wins over a longer version", {"0.15.11", "0.15.1"}, "0.15.1", "0.15.1"},
        {"an exact pin with spaces around it", {"0.15.11", "0.15.1"}, " 0.15.1 ", "0.15.1"},
        {"a prefix test, newest first", {"0.15.10", "0.15.11"}, "0.15.1", "0.15.11"},
        {"spaces play no part", {"0.14.9", "0.15.2"}, "  0.15 ", "0.15.2"},
        {"an upper-case wildcard", {"0.15.2", "0.16.1"}, "0.15.X", "0.15.2"},
        {"nothing wanted: the newest of all", {"0.14.9", "0.16.1", "0.15.2"}, "", "0.16.1"},
        {"equal versions keep their order", {"1.0-a", "1.0-b"}, "1.0", "1.0-a"},
        {"no match", {"0.14.9"}, "0.15", std::nullopt},
        {"1.x.X strips to 1.x", {"1.x.2", "1.2"}, "1.x.X", "1.x.2"},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_matching_version(c.candidates, c.wanted), c.chosen) << c.name;
}

TEST(LoaderCandidates, MavenLinesAreReadAsText) {
    const std::string forge =
        "<metadata>\r\n  <versioning>\r\n    <versions>\r\n      <version>1.20.1-47.1.0</version>\r\n"
        "      <version>1.20.1-47.1.3</version>\n      <version>1.20.2-48.0.1</version>\n"
        "      <version>1.20-46.0.1</version>\n      <version>1.20.1</version>\n      <version>1.20.1-x\n    </versions>\n";
    EXPECT_EQ(content::forge_candidates(forge, "1.20.1"), (std::vector<std::string>{"47.1.0", "47.1.3"}));
    // The game version is followed by "-": 1.20 never takes the builds of 1.20.1 or 1.20.2.
    EXPECT_EQ(content::forge_candidates(forge, "1.20"), (std::vector<std::string>{"46.0.1"}));
    EXPECT_EQ(content::neoforge_candidates("<version>20.4.80-beta</version>\n<version> 21.0.1 </version>\n<latest>x</latest>"),
              (std::vector<std::string>{"20.4.80-beta", "21.0.1"}));
}

class LoaderResolve : public ContentFixture {
protected:
    http::Client client = *content::modrinth_client(timings.content);
    Result<std::string> resolve(const std::string& game, Loader loader, const std::string& wanted) {
        return content::resolve_loader_version(client, endpoints.content, game, loader, wanted);
    }
    static Json loaders(std::initializer_list<const char*> versions) {
        Json out = Json::array();
        for (const char* v : versions) out.push_back({{"loader", {{"version", v}, {"stable", true}}}, {"intermediary", {}}});
        return out;
    }
};

TEST_F(LoaderResolve, EachLoaderAsksItsService) {
    fakes.meta.serve_json("/fabric/v2/versions/loader/1.20.1", loaders({"0.16.0", "0.15.11", "0.15.7"}));
    fakes.meta.serve_json("/quilt/v3/versions/loader/1.20.1", loaders({"0.26.0", "0.25.1"}));
    fakes.meta.serve("/forge/net/minecraftforge/forge/maven-metadata.xml",
                     "<version>1.20.1-47.1.0</version>\n<version>1.20.1-47.1.3</version>\n<version>1.20-46.0.1</version>\n");
    fakes.meta.serve("/neoforge/releases/net/neoforged/neoforge/maven-metadata.xml",
                     "<version>20.4.80-beta</version>\n<version>20.4.81</version>\n");
    EXPECT_EQ(resolve("1.20.1", Loader::fabric, "0.15.x"), "0.15.11");
    EXPECT_EQ(resolve("1.20.1", Loader::quilt, ""), "0.26.0");
    EXPECT_EQ(resolve("1.20.1", Loader::forge, "47.1.0"), "1.20.1-47.1.0");
    EXPECT_EQ(resolve("1.20", Loader::forge, "46.0"), "1.20-46.0.1");
    EXPECT_EQ(resolve("1.20", Loader::forge, "47.1.0").error().message, "未找到匹配的 Forge 版本: 47.1.0")
        << "a 1.20.1 build is no build of 1.20";
    EXPECT_EQ(resolve("1.18.2", Loader::neoforge, "20.4.80-beta"), "20.4.80-beta") << "no filter by game version";
}

TEST_F(LoaderResolve, NeoForgeFor1201ResolvesUnderItsOlderArtifact) {
    // NeoForge's 1.20.1 builds live only under net.neoforged:forge, named "<game>-<build>".
    fakes.meta.serve("/neoforge/releases/net/neoforged/neoforge/maven-metadata.xml",
                     "<version>20.2.86</version>\n<version>21.1.1</version>\n");
    fakes.meta.serve("/neoforge/releases/net/neoforged/forge/maven-metadata.xml",
                     "<metadata>\n  <versions>\n    <version>1.20.1-47.1.7</version>\n    <version>1.20.1-47.1.79</version>\n"
                     "    <version>1.20.1-47.1.106</version>\n  </versions>\n</metadata>\n");
    EXPECT_EQ(resolve("1.20.1", Loader::neoforge, "47.1.106"), "1.20.1-47.1.106");
    EXPECT_EQ(resolve("1.20.1", Loader::neoforge, "1.20.1-47.1.7"), "1.20.1-47.1.7") << "named with its game version";
    EXPECT_EQ(resolve("1.20.1", Loader::neoforge, "47.1"), "1.20.1-47.1.106");
    EXPECT_EQ(resolve("1.20.1", Loader::neoforge, "21.1.1"), "21.1.1") << "the newer artifact is asked first";
    EXPECT_EQ(resolve("1.20.1", Loader::neoforge, "48.0").error().message, "未找到匹配的 NeoForge 版本: 48.0");
}

TEST_F(LoaderResolve, NoCandidateAndFailuresSayWhat) {
    fakes.meta.on("GET", "/fabric/v2/versions/loader/1.20.1",
                  [](const HttpRequest&) { return HttpResponse::json({{"code", 404}, {"description", "Not found"}}, 404); });
    fakes.meta.serve("/fabric/v2/versions/loader/1.19", "<html>down</html>");
    fakes.meta.serve("/forge/net/minecraftforge/forge/maven-metadata.xml", "<metadata/>");
    fakes.meta.serve_json("/quilt/v3/versions/loader/1.20.1", loaders({"0.26.0"})).delay(std::chrono::seconds(3));
    timings.content.service_total = std::chrono::milliseconds(400);
    http::Client quick = *content::modrinth_client(timings.content);

    auto not_found = content::resolve_loader_version(quick, endpoints.content, "1.20.1", Loader::fabric, "0.15");
    ASSERT_FALSE(not_found);
    EXPECT_EQ(not_found.error().message, "未找到匹配的 Fabric Loader 版本: 0.15");
    EXPECT_EQ(content::resolve_loader_version(quick, endpoints.content, "1.20.1", Loader::forge, " 47 ").error().message,
              "未找到匹配的 Forge 版本:  47 ");
    auto html = content::resolve_loader_version(quick, endpoints.content, "1.19", Loader::fabric, "");
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().message.find("未找到"), std::string::npos) << "the JSON reader's reason: " << html.error().message;
    auto slow = content::resolve_loader_version(quick, endpoints.content, "1.20.1", Loader::quilt, "");
    ASSERT_FALSE(slow);
    EXPECT_NE(slow.error().message.find("Timeout"), std::string::npos) << slow.error().message;
}

}  // namespace
}  // namespace orvel::testing
