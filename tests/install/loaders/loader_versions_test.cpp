// The loader version lists: the comparison rules they sort and filter by, and the three sources
// each list asks, in order, against the fakes.
#include <gtest/gtest.h>

#include "install/loaders/loader_commands.h"
#include "install/loaders/loader_versions.h"
#include "loader_fixture.h"
#include "core/command_table.h"
#include "support/case_name.h"

namespace orvel::testing {
namespace {

using install::version_cmp;
using Strings = std::vector<std::string>;

// The sign of expected says how a stands to b: -1 for below, 0 for equal, 1 for above. The name
// becomes the test's name, so it has to stay distinct after sanitize.
struct CmpCase {
    const char* name;
    const char* a;
    const char* b;
    int expected;  // sign
};

class VersionCmp : public ::testing::TestWithParam<CmpCase> {};

// Both results are cut down to their sign, because only the sign of version_cmp is compared and
// its size is left free. The swapped call must give the opposite sign, which a sort relies on; for
// equal keys both are 0.
TEST_P(VersionCmp, OrdersByIntegerSegments) {
    const auto& c = GetParam();
    int got = version_cmp(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
    int back = version_cmp(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.expected) << "not antisymmetric";
}

// A key is the list of dot-separated segments that are whole integers; others drop out. So
// "21.0.0-beta" reads 21, 0 and sorts below 21, 0, 0, while "1.20.1-47.2.0" loses "1-47" and reads
// 1, 20, 2, 0, above 1, 20, 2. "24w14a" leaves an empty key, which is below 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionCmp,
    ::testing::Values(CmpCase{"shorter key is less", "1.20", "1.20.0", -1}, CmpCase{"numeric not textual", "1.10", "1.9", 1},
                      CmpCase{"no integer segment equals empty", "a.b", "", 0},
                      CmpCase{"segment past int32 dropped", "1.2147483648", "1", 0},
                      CmpCase{"int32 max kept", "1.2147483647", "1", 1},
                      CmpCase{"suffixed segment dropped whole", "21.0.0-beta", "21.0.0", -1},
                      CmpCase{"forge value reads 1 20 2 0", "1.20.1-47.2.0", "1.20.2", 1},
                      CmpCase{"snapshot below every release", "24w14a", "0.1", -1},
                      CmpCase{"leading plus", "+1.2", "1.2", 0}, CmpCase{"negative segment", "-1", "0", -1},
                      CmpCase{"white space is no integer", "1. 2", "1", 0}, CmpCase{"loader 0.16.10 after 0.16.9", "0.16.10", "0.16.9", 1}),
    [](const auto& info) { return sanitize(info.param.name); });

struct NeoCase {
    const char* neoforge;
    const char* game;
    bool matches;
};

class NeoForgeMatches : public ::testing::TestWithParam<NeoCase> {};

// Pieces must be equal as text, not as numbers: "21.00.5" does not belong to 1.21, although 00 and
// 0 are the same number.
TEST_P(NeoForgeMatches, ComparesPiecesAsText) {
    const auto& c = GetParam();
    EXPECT_EQ(install::neoforge_version_matches_mc(c.neoforge, c.game), c.matches) << c.neoforge << " / " << c.game;
}

INSTANTIATE_TEST_SUITE_P(Cases, NeoForgeMatches,
                         ::testing::Values(NeoCase{"20.1.73", "1.20.1", true}, NeoCase{"21.0.167", "1.21", true},
                                           NeoCase{"21.10.5", "1.21.10", true}, NeoCase{"26.1.0.5-beta", "26.1", true},
                                           NeoCase{"20.1.73", "1.20.1.2", false}, NeoCase{"21.1.5", "1.21", false},
                                           NeoCase{"21.0.1.2", "1.21", false}, NeoCase{"21.00.5", "1.21", false},
                                           NeoCase{"21.0.0-beta", "1.21", true}, NeoCase{"20.2.3", "1.20.1", false}));

TEST(MavenMetadata, TakesVersionLinesOnly) {
    std::string xml = FakeLoaderServices::maven_metadata("net/minecraftforge/forge", {"1.20.1-47.1.0", "1.20.10-50.0.1"});
    // The value is whatever lies between a line's first '>' and its last '<', with no XML parsing
    // and no trimming. The first added line therefore yields "broken" without a closing tag, and
    // the second yields the inner version element with its tags and spaces.
    xml += "<version>broken<\n<versioning><version>  a  </version></versioning>\n";
    EXPECT_EQ(install::maven_metadata_versions(xml), (Strings{"1.20.1-47.1.0", "1.20.10-50.0.1", "broken", "<version>  a  </version>"}));
    EXPECT_EQ(install::maven_metadata_versions("<version>x\n"), Strings{});  // last '<' before the first '>'
}

class LoaderLists : public LoaderFixture {
protected:
    // The direct list calls take this limit as an argument; the command test passes the fixture's
    // timings instead.
    std::chrono::milliseconds limit{std::chrono::seconds(10)};
    // Builds an answer in the order given, so a test can hand in an unsorted list and see the
    // sorting done by the code under test.
    static OrderedJson fabric_answer(const Strings& versions) {
        OrderedJson out = OrderedJson::array();
        for (const auto& v : versions) out.push_back({{"loader", {{"version", v}, {"stable", true}}}, {"intermediary", {}}});
        return out;
    }
    std::string fabric_path(const std::string& game_version) const { return "/v2/versions/loader/" + game_version; }
};

// 1.14 is the first game version that is looked up. "24w14a" has no integer segment, so it
// compares below that bound just as 1.13.2 does.
TEST_F(LoaderLists, FabricSkipsOldGameVersionsWithoutAsking) {
    for (const char* old : {"1.13.2", "24w14a"}) {
        auto list = install::fabric_versions(endpoints.install, limit, old);
        ASSERT_TRUE(list) << list.error().message;
        EXPECT_TRUE(list->empty()) << old;
    }
    // An empty list could also come from an empty answer; the zero count on both servers shows
    // that nothing was sent.
    EXPECT_EQ(game.official.request_count() + game.mirrors.request_count(), 0u);
    loaders.publish_fabric_versions("1.14", fabric_answer({"0.16.14"}));
    EXPECT_EQ(*install::fabric_versions(endpoints.install, limit, "1.14"), Strings{"0.16.14"});
}

TEST_F(LoaderLists, FabricSortsNewestFirstAndDropsNewLoadersForOldGames) {
    OrderedJson answer = fabric_answer({"0.16.9", "0.17.0", "0.16.10", "0.16.14", "0.17.2"});
    // These three entries have a loader that is text, a version that is a number, and no object at
    // all. Each must be skipped without failing the list or losing the good entries.
    answer.push_back({{"loader", "not an object"}});
    answer.push_back({{"loader", {{"version", 17}}}});
    answer.push_back("junk");
    loaders.publish_fabric_versions("1.20.4", answer);
    // Both game versions get the same answer, so the difference below comes from the filter alone:
    // up to 1.20.4 the 0.17 loaders are dropped, from 1.20.5 they stay.
    loaders.publish_fabric_versions("1.20.5", answer);
    EXPECT_EQ(*install::fabric_versions(endpoints.install, limit, "1.20.4"), (Strings{"0.16.14", "0.16.10", "0.16.9"}));
    EXPECT_EQ(*install::fabric_versions(endpoints.install, limit, "1.20.5"),
              (Strings{"0.17.2", "0.17.0", "0.16.14", "0.16.10", "0.16.9"}));
}

TEST_F(LoaderLists, FabricFallsBackOnErrorsButStopsAtTheFirstAnswer) {
    loaders.publish_fabric_versions("1.20.1", fabric_answer({"0.16.14"}));
    const std::string official = endpoints.install.fabric_meta + fabric_path("1.20.1");
    const std::string first = game.mirror_base(1) + "/fabric-meta" + fabric_path("1.20.1");
    const std::string second = game.mirror_base(2) + "/fabric-meta" + fabric_path("1.20.1");

    loaders.route(official).fail_with(404);
    // A successful status with a body that is not JSON counts as a failed source too, so the
    // search moves on to the second mirror.
    loaders.route(first).serve_instead("<html>not json</html>");
    EXPECT_EQ(*install::fabric_versions(endpoints.install, limit, "1.20.1"), Strings{"0.16.14"});
    EXPECT_EQ(hits(official), 1u);
    EXPECT_EQ(hits(first), 1u);
    EXPECT_EQ(hits(second), 1u);

    // An empty answer is an answer: the mirrors are not asked.
    loaders.route(official).clear_faults().serve_instead("[]");
    // The round above left one request on each mirror, which would spoil the zero count below.
    game.official.clear_requests();
    game.mirrors.clear_requests();
    auto empty = install::fabric_versions(endpoints.install, limit, "1.20.1");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(game.mirrors.request_count(), 0u);

    // Three different statuses let the message show which source gave which reason, in the order
    // asked.
    loaders.route(official).fail_with(500);
    loaders.route(first).fail_with(503);
    loaders.route(second).fail_with(404);
    EXPECT_EQ(install::fabric_versions(endpoints.install, limit, "1.20.1").error().message,
              "获取 Fabric 版本失败：" + official + "：HTTP 500 Internal Server Error；" + first + "：HTTP 503 Service Unavailable；" +
                  second + "：HTTP 404 Not Found");
}

TEST_F(LoaderLists, ForgeKeepsTheGameVersionsOwnEntriesNewestFirst) {
    // "1.20.10-50.0.1" also begins with the text "1.20.1", so the match has to reach the dash.
    // 47.10.0 before 47.2.0 shows numeric order; as text they would be reversed.
    loaders.publish_forge_metadata({"1.20.1-46.0.1", "1.20.10-50.0.1", "1.20.1-47.2.0", "1.20.1-47.10.0", "1.20-46.0.0"});
    EXPECT_EQ(*install::forge_versions(endpoints.install, limit, "1.20.1"),
              (Strings{"1.20.1-47.10.0", "1.20.1-47.2.0", "1.20.1-46.0.1"}));
    // Every entry sits under the official repository; no mirror was needed.
    EXPECT_EQ(game.mirrors.request_count(), 0u);

    const std::string path = "/net/minecraftforge/forge/maven-metadata.xml";
    loaders.route(game.origin(Origin::forge_maven) + path).fail_with(502);
    // A body cut off after 40 bytes must count as a failure, not as a shorter list; the full three
    // entries then come from the second mirror.
    loaders.route(game.mirror_base(1) + "/maven" + path).truncate(40);
    EXPECT_EQ(install::forge_versions(endpoints.install, limit, "1.20.1")->size(), 3u);
    EXPECT_EQ(hits(game.mirror_base(2) + "/maven" + path), 1u);
    loaders.route(game.mirror_base(2) + "/maven" + path).fail_with(404);
    // The cut-short answer leaves the client's words for it between the two statuses.
    const std::string failure = install::forge_versions(endpoints.install, limit, "1.20.1").error().message;
    const std::string head = "获取 Forge 版本失败：" + game.origin(Origin::forge_maven) + path + "：HTTP 502 Bad Gateway；" +
                             game.mirror_base(1) + "/maven" + path + "：";
    const std::string tail = "；" + game.mirror_base(2) + "/maven" + path + "：HTTP 404 Not Found";
    EXPECT_EQ(failure.substr(0, head.size()), head);
    EXPECT_GT(failure.size(), head.size() + tail.size());
    // A failed EXPECT does not end the test, so the message may be shorter than the tail here. The
    // min keeps the unsigned subtraction from wrapping, which would make substr throw.
    EXPECT_EQ(failure.substr(failure.size() - std::min(failure.size(), tail.size())), tail);
}

TEST_F(LoaderLists, NeoForgeMatchesTheGameAndPutsReleasesBeforeBetas) {
    EXPECT_TRUE(install::neoforge_versions(endpoints.install, limit, "1.20")->empty());
    EXPECT_EQ(game.official.request_count(), 0u);
    // For 1.21 only 21.0 entries remain, so 21.1.5 and 20.6.1 drop out. "21.0.2-beta.b" still
    // matches despite the dot in its suffix.
    loaders.publish_neoforge_metadata(
        {"21.0.0-beta", "21.0.167", "21.1.5", "21.0.10-beta", "21.0.10", "21.0.2-beta.b", "21.0.3-rc", "20.6.1"});
    // Suffixed entries all read 21, 0: among them the one without "beta" comes first, the betas keep
    // the source's order.
    EXPECT_EQ(*install::neoforge_versions(endpoints.install, limit, "1.21"),
              (Strings{"21.0.167", "21.0.10", "21.0.3-rc", "21.0.0-beta", "21.0.10-beta", "21.0.2-beta.b"}));
    const std::string official = game.origin(Origin::neoforge) + "/releases/net/neoforged/neoforge/maven-metadata.xml";
    // One hit covers both calls: the one for 1.20 sent nothing, and this one stopped at the
    // official source.
    EXPECT_EQ(hits(official), 1u);

    const std::string mirrored = "/maven/net/neoforged/neoforge/maven-metadata.xml";
    loaders.route(official).fail_with(404);
    for (int m : {1, 2}) loaders.route(game.mirror_base(m) + mirrored).fail_with(503);
    EXPECT_EQ(install::neoforge_versions(endpoints.install, limit, "1.21").error().message,
              "获取 NeoForge 版本失败：" + official + "：HTTP 404 Not Found；" + game.mirror_base(1) + mirrored +
                  "：HTTP 503 Service Unavailable；" + game.mirror_base(2) + mirrored + "：HTTP 503 Service Unavailable");
}

TEST_F(LoaderLists, CommandsAnswerTheListsAsArrays) {
    CommandTable table;
    install::register_loader_commands(table);
    // The context needs an Opener; this one fails on every call, so a list command that tried to
    // open something would get an error.
    struct NoOpener : Opener {
        Result<void> open(const std::string&) override { return fail("no opener"); }
    } opener;
    CommandContext context{state, events, opener, endpoints, timings, nullptr};
    loaders.publish_forge_metadata({"1.20.1-47.1.0", "1.20.1-47.2.0"});
    auto answer = dispatch(table, "get_forge_versions", Json{{"version", "1.20.1"}}, context);
    ASSERT_TRUE(answer) << answer.error().message;
    // Two bare strings in braces make a JSON array, whereas the nested pair passed to dispatch
    // above makes an object.
    EXPECT_EQ(*answer, (Json{"1.20.1-47.2.0", "1.20.1-47.1.0"}));
    // A game version without NeoForge answers with an empty array, not null or an error.
    EXPECT_EQ(*dispatch(table, "get_neoforge_versions", Json{{"version", "1.19.2"}}, context), Json::array());
    EXPECT_FALSE(dispatch(table, "get_fabric_versions", Json::object(), context));  // `version` is required
}

}  // namespace
}  // namespace orvel::testing
