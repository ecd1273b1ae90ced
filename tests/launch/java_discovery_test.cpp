/*
 * Checks how installed Java runtimes are found, ordered and matched to a game version. The
 * JavaDiscovery tests build small fake runtimes in a temporary folder and pass the environment and
 * search roots in through JavaSearchPlaces, so the Java installed on the machine does not affect
 * them. Each test fills env and roots first and then calls places(), which copies both. Two tables
 * cover the version numbers read from a path and the Java a version id needs, and the last test
 * alone searches the real machine.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "launch/java_discovery.h"
#include "support/temp_home.h"

namespace orvel::launch {
namespace {

namespace fs = std::filesystem;

// A runtime folder as a JDK unpacks: bin/java that prints a version banner, as a real one does.
std::string make_runtime(const fs::path& home, const std::string& banner = "openjdk version \"17.0.10\"") {
    fs::create_directories(home / "bin");
    auto java = home / "bin" / "java";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its permissions change. The banner sits in single quotes for the shell: double quotes
    // inside it are fine, a single quote would break the script.
    std::ofstream(java) << "#!/bin/sh\necho '" << banner << "' >&2\n";
    // Replaces the mode a new file gets, which has no execute bit. The owner can then run it as a
    // program.
    fs::permissions(java, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return java.string();
}

class JavaDiscovery : public ::testing::Test {
protected:
    // Gives a snapshot: later changes to env or roots do not reach an object already returned,
    // which is why the tests call places() again for each check.
    JavaSearchPlaces places() const {
        JavaSearchPlaces p;
        // Copies the map into the lambda, so the lookup does not depend on the fixture. An unset
        // name gives nullopt, which is distinct from a variable set to an empty string.
        p.getenv = [env = env](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        p.fixed_roots = roots;
        return p;
    }
    fs::path dir(const std::string& relative) const { return tmp.path() / relative; }

    testing::TempDir tmp;
    std::map<std::string, std::string> env;
    std::vector<std::string> roots;
};

TEST_F(JavaDiscovery, JavaHomeListsAreSplitTrimmedAndUnquoted) {
    auto second = make_runtime(dir("second"));
    // The folder "first" is never created, so the lookup has to pass over a dead entry and go on
    // to the next one.
    env["JAVA_HOME"] = dir("first").string() + ";" + dir("second").string();
    EXPECT_EQ(detect_java_executable(places()), second);
    // The installers' lookup takes JAVA_HOME whole, finds nothing there, then asks discovery.
    EXPECT_EQ(get_java_path_from_env(places()), second);

    env["JAVA_HOME"] = "  \"" + dir("second").string() + "\"  ";
    EXPECT_EQ(detect_java_executable(places()), second);
    EXPECT_EQ(get_java_path_from_env(places()), second);  // whole value missing, list lookup finds it

    // JAVA_HOME has to go first, or it would still supply the same answer and JDK_HOME would not
    // be tested.
    env.erase("JAVA_HOME");
    env["JDK_HOME"] = dir("second").string();
    EXPECT_EQ(detect_java_executable(places()), second);
}

// An explicit JAVA_HOME is not weighed by version: its jdk-8 is returned although jdk-21.0.2 lies
// under a root.
TEST_F(JavaDiscovery, JavaHomeWinsOverNewerRuntimesUnderTheRoots) {
    auto home = make_runtime(dir("home/jdk-8"));
    make_runtime(dir("roots/jdk-21.0.2"));
    roots = {dir("roots").string()};
    env["JAVA_HOME"] = dir("home/jdk-8").string();
    EXPECT_EQ(detect_java_executable(places()), home);
    EXPECT_EQ(get_java_path_from_env(places()), home);
}

TEST_F(JavaDiscovery, SearchDepthStopsBelowAFoundRuntimeAndAtFourLevels) {
    // The root is itself a runtime, at depth 0, and is listed. The search does not start with its
    // subfolders.
    auto at_root = make_runtime(dir("a"));
    make_runtime(dir("a/nested/jdk-99"));  // below a runtime: not searched
    auto mac_style = make_runtime(dir("b/jdk-21.0.2.jdk/Contents/Home"));  // depth 3
    make_runtime(dir("c/1/2/3/4/jdk-25"));                                   // depth 5: too deep
    auto depth4 = make_runtime(dir("c/1/2/jdk-11"));                          // depth 3 under c
    roots = {dir("a").string(), dir("b").string(), dir("c").string()};
    auto found = find_java_paths(places());
    // Both lists are sorted because this test is about which runtimes are found, not their order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected{at_root, mac_style, depth4};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// WINDOWS and node_modules lie directly below the root and hide their runtimes. The Windows folder
// one level further down, under tools, is searched as usual.
TEST_F(JavaDiscovery, SystemFolderNamesAreSkippedDirectlyBelowARootOnly) {
    make_runtime(dir("root/WINDOWS/jdk-17"));
    make_runtime(dir("root/node_modules/jdk-18"));
    auto deeper = make_runtime(dir("root/tools/Windows/jdk-19"));
    roots = {dir("root").string()};
    EXPECT_EQ(find_java_paths(places()), std::vector<std::string>{deeper});
}

TEST_F(JavaDiscovery, HomeFoldersOfJavaToolsAreSearched) {
    auto jdks = make_runtime(dir("user/.jdks/temurin-21.0.3"));
    auto sdkman = make_runtime(dir("user/.sdkman/candidates/java/17.0.9-tem"));
    env["HOME"] = dir("user").string();
    EXPECT_EQ(find_java_paths(places()), (std::vector<std::string>{jdks, sdkman}));
}

TEST_F(JavaDiscovery, NewestFirstByTheNumbersInThePathStableOnTies) {
    auto glued = make_runtime(dir("r/openjdk/bin-less/openjdk"));  // no numbers at all
    auto j17 = make_runtime(dir("r/jdk-17.0.10"));
    auto j21 = make_runtime(dir("r/jdk-21.0.2.jdk/Contents/Home"));
    auto zulu8 = make_runtime(dir("r/zulu-8-x86_64"));
    // Starts in an order that differs from the result. By their numbers the paths rank {21, 2},
    // {17, 10}, {8} and then the path without any.
    std::vector<std::string> paths{glued, j17, zulu8, j21};
    sort_newest_first(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{j21, j17, zulu8, glued}));

    // Equal keys in an order that is not alphabetical, so falling back to comparing the paths
    // would move /a to the front and fail.
    std::vector<std::string> ties{"/x/jdk-17/bin/java", "/y/jdk-17/bin/java", "/a/jdk-17/bin/java"};
    auto sorted = ties;
    sort_newest_first(sorted);
    EXPECT_EQ(sorted, ties);
}

// The runtime can be reached three ways: through JAVA_HOME, through its folder under the root and
// through the link beside it.
TEST_F(JavaDiscovery, OneRuntimeReachedTwiceIsListedOnce) {
    auto real = make_runtime(dir("jvm/java-17-openjdk-amd64"));
    fs::create_directory_symlink(dir("jvm/java-17-openjdk-amd64"), dir("jvm/java-1.17.0-openjdk-amd64"));
    roots = {dir("jvm").string()};
    env["JAVA_HOME"] = dir("jvm/java-17-openjdk-amd64").string();
    auto found = find_java_paths(places());
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    // Compared in canonical form because the test leaves open whether the link's path or the
    // folder's is the one kept.
    EXPECT_EQ(fs::canonical(found[0]), fs::canonical(real));
}

// A root that does not exist counts as empty and is no error. The two lookups then differ:
// detect_java_executable reports nothing, while get_java_path_from_env falls back to the bare
// command name.
TEST_F(JavaDiscovery, NothingFound) {
    roots = {dir("missing").string()};
    EXPECT_TRUE(find_java_paths(places()).empty());
    EXPECT_EQ(detect_java_executable(places()), std::nullopt);
    EXPECT_EQ(get_java_path_from_env(places()), "java");
}

TEST(JavaVersionKey, NumbersOfThePath) {
    struct Case {
        std::string path;
        std::vector<std::int32_t> key;
    };
    // Zeros do not show up in the key: 21.0.2 gives {21, 2} and 1.8.0_392 gives {1, 8, 392}.
    // Digits glued to letters, as in openjdk21, do not count, and 99999999999 is dropped because
    // it does not fit in 32 bits. Backslash paths are read the same way.
    for (const auto& c : std::vector<Case>{
             {"/Library/Java/JavaVirtualMachines/jdk-21.0.2.jdk/Contents/Home/bin/java", {21, 2}},
             {"/opt/jdk-17.0.10/bin/java", {17, 10}},
             {"/opt/openjdk21/bin/java", {}},
             {"/opt/zulu-8-x86_64/bin/java", {8}},
             {"/opt/jdk-+11_9 7/bin/java", {11, 9, 7}},
             {"/opt/j-99999999999/bin/java", {}},
             {"C:\\jdk-1.8.0_392\\bin\\java", {1, 8, 392}},
         })
        EXPECT_EQ(version_from_path(c.path), c.key) << c.path;
}

// What each game version was built for, by its id: releases, pre-releases and release candidates
// by their numbers, weekly snapshots by the week that raised the Java, old ids of any other shape 8.
TEST(RequiredJava, ByTheVersionId) {
    struct Case {
        const char* id;
        std::uint32_t java;
    };
    // The rows sit on both sides of each step: 1.16.5 and 1.17 go from 8 to 16, 1.20.4 and 1.20.5
    // from 17 to 21, 21w18a and 21w19a from 8 to 16, 24w13a and 24w14a from 17 to 21. A suffix
    // does not change the number, so 1.20.5-rc1 needs 21 like its release.
    for (const auto& c : std::vector<Case>{{"1.8.9", 8},          {"1.12.2", 8},        {"1.7.10", 8},
                                           {"1.16.5", 8},         {"1.14", 8},          {"1.17", 16},
                                           {"1.17.1", 16},        {"1.18", 17},         {"1.18.2", 17},
                                           {"1.20", 17},          {"1.20-pre1", 17},    {"1.20.4", 17},
                                           {"1.20.5", 21},        {"1.20.5-rc1", 21},   {"1.20.6", 21},
                                           {"1.21.1", 21},        {"1.22", 21},         {"26.1", 25},
                                           {"26.1-snapshot-1", 25}, {"27.2", 25},       {"21w18a", 8},
                                           {"21w19a", 16},        {"21w37a", 17},       {"24w13a", 17},
                                           {"24w14a", 21},        {"25w15a", 21},       {"b1.7.3", 8},
                                           {"rd-132211", 8},      {"1.RV-Pre1", 8},     {"", 8}})
        EXPECT_EQ(required_java(c.id), c.java) << c.id;
}

// The real machine: the Debian alias java-1.17.0-openjdk-amd64 is a link to java-17-openjdk-amd64,
// and the runtime it names must be offered once.
TEST(JavaDiscoveryOnThisMachine, DebianRuntimesAreFoundOnce) {
    if (!fs::exists("/usr/lib/jvm/java-17-openjdk-amd64/bin/java")) GTEST_SKIP() << "no Debian Java 17";
    auto found = find_java_paths(system_java_places(app_folders::process_env()));
    int java17 = 0;
    // Counts matches instead of comparing the list, since other runtimes may be installed too. A
    // count of 0 fails just as 2 does. fs::canonical throws for a path that does not exist, so a
    // stale entry in the list also fails the test.
    for (const auto& path : found)
        if (fs::canonical(path) == fs::canonical("/usr/lib/jvm/java-17-openjdk-amd64/bin/java")) ++java17;
    EXPECT_EQ(java17, 1) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace orvel::launch
