// The one reading of a version's chain of documents: how far it goes, where it breaks off, and the
// game version at its bottom that the launch's Java and the content lookups ask for.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/json.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"
#include "version/chain.h"
#include "version/paths.h"

namespace orvel::version {
namespace {

namespace fs = std::filesystem;
using orvel::testing::REAL_FIXTURES;
using orvel::testing::TempDir;

class Chains : public ::testing::Test {
protected:
    TempDir dir;
    fs::path game() { return dir.path(); }
    void install(const std::string& name, const Json& document) {
        orvel::testing::write_file(document_path(game(), name), document.dump());
    }
};

struct ChainCase {
    const char* name;
    std::string version;                   // the version read (installed below by the test)
    std::vector<std::string> parents;      // read, nearest first
    std::string game_version;
    std::optional<std::string> missing;    // the parent whose installation mends the chain
    bool broken = false;                   // the chain ends in a fault
};

TEST_F(Chains, ATableOfChains) {
    install("1.20.1", {{"id", "1.20.1"}});
    install("fabric-1.20.1", {{"id", "fabric-1.20.1"}, {"inheritsFrom", "1.20.1"}});
    install("on-fabric", {{"id", "on-fabric"}, {"inheritsFrom", "fabric-1.20.1"}});
    install("loop-a", {{"inheritsFrom", "loop-b"}});
    install("loop-b", {{"inheritsFrom", "loop-a"}});
    install("self", {{"id", "self"}, {"inheritsFrom", "self"}});
    install("dangling", {{"id", "dangling"}, {"inheritsFrom", "1.19.4"}});
    // The parent's folder is there, its document is not.
    std::filesystem::create_directories(version_folder(game(), "1.18.2"));
    install("no-document", {{"id", "no-document"}, {"inheritsFrom", "1.18.2"}});
    install("climbing", {{"id", "climbing"}, {"inheritsFrom", "../1.20.1"}});
    // A plain version renamed here keeps its game version recorded, and its children follow the name.
    install("Renamed", {{"id", "Renamed"}, {GAME_VERSION_KEY, "1.16.5"}});
    install("forge-on-renamed", {{"id", "forge-on-renamed"}, {"inheritsFrom", "Renamed"}});
    install("My Pack", {{"id", "My Pack"}, {GAME_VERSION_KEY, "1.20.2"}});
    install("empty-record", {{GAME_VERSION_KEY, ""}});
    for (std::size_t i = 0; i <= DEEPEST_CHAIN; ++i) {
        Json document = {{"id", fmt::format("v{}", i)}};
        if (i < DEEPEST_CHAIN) document["inheritsFrom"] = fmt::format("v{}", i + 1);
        install(fmt::format("v{}", i), document);
    }
    std::vector<std::string> fifteen;
    for (std::size_t i = 2; i <= DEEPEST_CHAIN; ++i) fifteen.push_back(fmt::format("v{}", i));
    std::vector<std::string> below_the_bound;  // v1 to v15: sixteen documents with v0's own
    for (std::size_t i = 1; i < DEEPEST_CHAIN; ++i) below_the_bound.push_back(fmt::format("v{}", i));

    const ChainCase cases[] = {
        {"a plain version", "1.20.1", {}, "1.20.1"},
        {"a loader on the game", "fabric-1.20.1", {"1.20.1"}, "1.20.1"},
        {"two floors", "on-fabric", {"fabric-1.20.1", "1.20.1"}, "1.20.1"},
        {"a loop", "loop-a", {"loop-b"}, "loop-b", std::nullopt, true},
        {"a version that names itself", "self", {}, "self", std::nullopt, true},
        {"a dangling parent", "dangling", {}, "1.19.4", "1.19.4", true},
        {"a missing parent document", "no-document", {}, "1.18.2", "1.18.2", true},
        {"a parent that is no version name", "climbing", {}, "climbing", std::nullopt, true},
        {"a recorded game version after a rename", "Renamed", {}, "1.16.5"},
        {"a child of a renamed version", "forge-on-renamed", {"Renamed"}, "1.16.5"},
        {"a pack under a name of its own", "My Pack", {}, "1.20.2"},
        {"an empty record counts as none", "empty-record", {}, "empty-record"},
        {"the bound: the whole chain of its length", "v1", fifteen, fmt::format("v{}", DEEPEST_CHAIN)},
        {"past the bound", "v0", below_the_bound, fmt::format("v{}", DEEPEST_CHAIN - 1), std::nullopt, true},
    };
    for (const ChainCase& c : cases) {
        auto chain = read_version_chain(game(), c.version);
        ASSERT_TRUE(chain) << c.name << ": " << chain.error().message;
        EXPECT_EQ(chain->parents, c.parents) << c.name;
        EXPECT_EQ(chain->game_version, c.game_version) << c.name;
        EXPECT_EQ(chain->fault.has_value(), c.broken) << c.name;
        EXPECT_EQ(chain->fault ? chain->fault->missing_parent : std::nullopt, c.missing) << c.name;
    }
}

// Reading the chain for its game version: a parent that cannot be read ends it there and still names
// the game version; the launch's reading fails naming the file.
TEST_F(Chains, AnUnreadableParentEndsTheChainForItsGameVersion) {
    orvel::testing::write_file(document_path(game(), "1.20.1"), "{ not json");
    const Json child = {{"id", "fabric"}, {"inheritsFrom", "1.20.1"}};
    install("fabric", child);
    const VersionChain above = chain_above(game(), "fabric", child);
    EXPECT_EQ(above.game_version, "1.20.1");
    ASSERT_TRUE(above.fault);
    EXPECT_EQ(above.fault->missing_parent, std::nullopt);
    auto launched = read_version_chain(game(), "fabric");
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().message.rfind(fmt::format("解析版本 json {} 失败: ", document_path(game(), "1.20.1").string()), 0), 0u)
        << launched.error().message;
}

TEST_F(Chains, TheMergeGoesFromTheFarthestDocumentDown) {
    install("1.20.1", {{"id", "1.20.1"}, {"mainClass", "net.minecraft.client.main.Main"}, {"type", "release"}});
    install("fabric", {{"id", "fabric"}, {"inheritsFrom", "1.20.1"}, {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"}});
    auto chain = read_version_chain(game(), "fabric");
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->merged.value("mainClass", ""), "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(chain->merged.value("type", ""), "release");
    EXPECT_EQ(chain->document.value("id", ""), "fabric");
}

TEST_F(Chains, NotInstalled) {
    for (const char* name : {"absent", "../escape", ""})
        EXPECT_EQ(read_version_chain(game(), name).error().message, fmt::format("版本 {} 未安装，请先下载", name)) << name;
}

TEST_F(Chains, TheGameVersionOfAnotherLaunchersRealDocument) {
    const fs::path document = REAL_FIXTURES / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json";
    ORVEL_NEED_REAL_FIXTURE(document);
    auto real = parse_json(orvel::testing::read_file(document));
    ASSERT_TRUE(real);
    EXPECT_EQ(chain_above(game(), "renamed by hand", *real).game_version, "1.21.1");
}

}  // namespace
}  // namespace orvel::version
