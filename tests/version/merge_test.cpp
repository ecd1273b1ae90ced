/*
 * Checks how a child version document is laid over the parent it inherits from, and the key by
 * which the libraries of the two are matched. The identity cases come first because the merge
 * tests rest on that rule: it decides which parent library gives way to a child's. Two merges then
 * use small inline documents, one with argument lists and one with the single legacy argument
 * string, and the last repeats the merge on real documents read from disk. Each test builds its
 * own input, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/real_fixtures.h"
#include "version/merge.h"

namespace orvel::version {
namespace {

using orvel::testing::REAL_FIXTURES;

Json library(const std::string& name) { return Json{{"name", name}}; }

// Keeps document order and duplicates, so comparing the result with a vector also checks the order
// of the merged libraries. An entry without a name shows up as an empty string instead of
// vanishing.
std::vector<std::string> names(const Json& document) {
    std::vector<std::string> out;
    for (const Json& entry : document.at("libraries")) out.push_back(entry.value("name", ""));
    return out;
}

TEST(LibraryIdentity, VersionsAndExtensionsDoNotCountClassifiersDo) {
    struct Case { const char* name; const char* identity; };
    for (const Case& c : {Case{"org.ow2.asm:asm:9.1", "org.ow2.asm:asm"},
                          Case{"org.lwjgl:lwjgl:3.3.3:natives-linux", "org.lwjgl:lwjgl:natives-linux"},
                          Case{"de.oceanlabs.mcp:mcp_config:1.17.1-20210706.113038@zip", "de.oceanlabs.mcp:mcp_config"},
                          Case{"net.neoforged:neoform:1.21.11:mappings@tsrg.lzma", "net.neoforged:neoform:mappings"},
                          Case{"not-a-coordinate", "not-a-coordinate"}})
        EXPECT_EQ(library_identity(library(c.name)), c.identity) << c.name;
    EXPECT_EQ(library_identity(Json{{"url", "x"}}), "");
}

TEST(MergeInherited, ChildWinsLibrariesOnceArgumentsAddUp) {
    const Json parent = Json::parse(R"({
      "id": "1.17.1", "type": "release", "mainClass": "net.minecraft.client.main.Main",
      "assetIndex": {"id": "1.17"}, "javaVersion": {"majorVersion": 16},
      "arguments": {"game": ["--version", "${version_name}"], "jvm": ["-cp", "${classpath}"]},
      "libraries": [{"name": "org.apache.commons:commons-lang3:3.5"},
                    {"name": "org.lwjgl:lwjgl:3.2.2", "rules": [{"action": "disallow", "os": {"name": "osx"}}]},
                    {"name": "org.lwjgl:lwjgl:3.2.1", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
                    {"name": "org.lwjgl:lwjgl:3.2.2:natives-linux"}]
    })");
    const Json child = Json::parse(R"({
      "id": "1.17.1-forge", "inheritsFrom": "1.17.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
      "arguments": {"game": ["--launchTarget", "forgeclient"], "jvm": ["-DignoreList=x"]},
      "libraries": [{"name": "org.apache.commons:commons-lang3:3.12.0"}, {"name": "net.minecraftforge:fmlloader:1.17.1-37.0.97"}]
    })");
    // Two child libraries and four parent ones give five: commons-lang3 3.12.0 displaces 3.5, and
    // the child's entries come first.
    const Json merged = merge_inherited(parent, child);
    EXPECT_EQ(merged.at("id"), "1.17.1-forge");
    EXPECT_EQ(merged.at("mainClass"), "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(merged.at("assetIndex").at("id"), "1.17");
    EXPECT_EQ(merged.at("javaVersion").at("majorVersion"), 16);
    EXPECT_EQ(merged.at("type"), "release");
    // This parent has no parent of its own, so the child's link must not survive the merge, or the
    // result would still seem to need 1.17.1.
    EXPECT_FALSE(merged.contains("inheritsFrom"));
    // Order matters as well as content, since a flag and its value are neighbouring elements.
    EXPECT_EQ(merged.at("arguments").at("game"), Json::parse(R"(["--version","${version_name}","--launchTarget","forgeclient"])"));
    EXPECT_EQ(merged.at("arguments").at("jvm"), Json::parse(R"(["-cp","${classpath}","-DignoreList=x"])"));
    // The parent's two lwjgl entries for different systems both stay: the launch rules pick one.
    EXPECT_EQ(names(merged), (std::vector<std::string>{"org.apache.commons:commons-lang3:3.12.0",
                                                       "net.minecraftforge:fmlloader:1.17.1-37.0.97",
                                                       "org.lwjgl:lwjgl:3.2.2", "org.lwjgl:lwjgl:3.2.1",
                                                       "org.lwjgl:lwjgl:3.2.2:natives-linux"}));
}

TEST(MergeInherited, LegacyChildArgumentsReplaceTheParents) {
    const SortedJson parent = SortedJson::parse(R"({"id": "1.7.10", "minecraftArguments": "--username ${auth_player_name}",
                                                   "inheritsFrom": "older"})");
    const SortedJson child = SortedJson::parse(R"({"id": "forge", "inheritsFrom": "1.7.10", "jar": "1.7.10",
                                                  "minecraftArguments": "--username ${auth_player_name} --tweakClass x"})");
    const SortedJson merged = merge_inherited(parent, child);
    // The legacy string is complete in itself; joining both would pass --username twice.
    EXPECT_EQ(merged.at("minecraftArguments"), "--username ${auth_player_name} --tweakClass x");
    EXPECT_EQ(merged.at("jar"), "1.7.10");
    EXPECT_EQ(merged.at("inheritsFrom"), "older");  // a longer chain goes on from the parent
    EXPECT_FALSE(merged.contains("libraries"));
}

TEST(MergeInherited, RealFabricProfileOnRealGame) {
    ORVEL_NEED_REAL_FIXTURE(REAL_FIXTURES / "1-game-versions/1.21.1.json");
    auto parent = parse_json(*files::read_text(REAL_FIXTURES / "1-game-versions/1.21.1.json"));
    auto child = parse_json(*files::read_text(
        REAL_FIXTURES / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json"));
    ASSERT_TRUE(parent && child);
    const Json merged = merge_inherited(*parent, *child);
    EXPECT_EQ(merged.at("mainClass"), "net.fabricmc.loader.impl.launch.knot.KnotClient");
    // The sizes add up only while no loader library shares its identity with one of the game's; a
    // fixture with such an overlap would give a smaller sum.
    EXPECT_EQ(merged.at("libraries").size(), parent->at("libraries").size() + child->at("libraries").size());
    const auto& jvm = merged.at("arguments").at("jvm");
    EXPECT_EQ(jvm.size(), parent->at("arguments").at("jvm").size() + child->at("arguments").at("jvm").size());
    // The size alone would not show which side comes last.
    EXPECT_EQ(jvm.back(), child->at("arguments").at("jvm").back());
    EXPECT_EQ(merged.at("javaVersion").at("majorVersion"), 21);
}

}  // namespace
}  // namespace orvel::version
