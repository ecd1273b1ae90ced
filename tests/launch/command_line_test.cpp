/*
 * Checks how a version document on disk becomes the argument list Java is started with. The tests
 * write documents, client files and libraries into a temporary game folder, load a version merged
 * with its parents, and hand the result to the builders of the game arguments, the JVM arguments
 * and the final command line. Loading has to come first, since the builders take the class path,
 * the natives folder and the main class from its result. Most comparisons are of whole lists, so
 * order counts. Two tables cover the rules for game and JVM arguments, which differ, and the last
 * tests use real documents.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "launch/launch_arguments.h"
#include "launch/launch_version.h"
#include "launch/offline_identity.h"
#include "launch_fixture.h"
#include "support/real_fixtures.h"
#include "version/library_place.h"
#include "version/rules.h"

namespace orvel::launch {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::read_file;
using testing::write_file;

// load() and game_args() keep what was logged in load_log and args_log. Each call replaces the
// earlier text, so a test must look at it before it calls the same helper again.
class CommandLine : public testing::LaunchFixture {
protected:
    // A game folder with a space in its name, as a player may choose one.
    void SetUp() override {
        // The base fixture has to be set up first, as the next line already changes its state.
        LaunchFixture::SetUp();
        ASSERT_TRUE(state->update_config([this](AppConfig& c) { c.game_dir = (home.path() / "Game Folders/mc").string(); }));
    }
    // A failed load is reported here and gives a default value, so the test goes on to its own
    // checks instead of reading an empty result. The message is evaluated only when the check
    // fails, so error() is not called on a success.
    LaunchVersionInfo load(const std::string& name) {
        testing::DiagnosticsBuffer log;
        auto info = load_launch_version(game_dir(), name, log);
        EXPECT_TRUE(info) << info.error().message;
        load_log = log.text();
        return info ? *info : LaunchVersionInfo{};
    }
    Strings game_args(const LaunchVersionInfo& info, const LaunchIdentity& identity) {
        testing::DiagnosticsBuffer log;
        auto args = build_game_arguments(info, identity, game_dir(), log);
        args_log = log.text();
        return args;
    }
    // A fresh configuration holds no sign-in, so the player's offline UUID serves as the access
    // token too. That is why the expected lists below give the same value twice.
    LaunchIdentity offline(const std::string& name = "Steve") { return make_identity(name, AppConfig::fresh()); }
    std::string g(const std::string& relative = "") const { return (game_dir() / relative).string(); }

    std::string load_log, args_log;
};

// A document of today's shape: game and JVM arguments with rule objects, libraries by artifact path.
Json modern_document() {
    // The document mixes what must be kept with what must be dropped: rules for other systems,
    // rules on features, an empty rule list, no rules at all, and the bare numbers 42 and 7 among
    // the texts. PLATFORM is not a name any rule knows; with_platform() has to replace it before
    // the document is used.
    return Json::parse(R"({
      "id": "1.21.1-custom", "mainClass": "net.minecraft.client.main.Main",
      "assetIndex": {"id": "17"},
      "arguments": {
        "game": ["--username", "${auth_player_name}", "--version", "${version_name}",
                 "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
                 "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
                 "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
                 "--userType", "${user_type}", "--versionType", "${version_type}",
                 {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
                 {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
                  "value": ["--width", "${resolution_width}"]},
                 {"rules": [], "value": "--empty-rules"},
                 {"value": ["--no-rules", "${user_properties}", 7]},
                 {"rules": [{"action": "allow", "os": {"name": "PLATFORM"}}], "value": "--on-this-os"},
                 {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "--on-windows"},
                 {"rules": [{"action": "allow"}, {"action": "disallow", "os": {"arch": "x86"}}], "value": "--last-rule-x86"},
                 42],
        "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
                {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-XX:HeapDumpPath=x.heapdump"},
                {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": ["-Xss1M"]},
                {"rules": [{"action": "allow", "os": {"name": "PLATFORM"}}], "value": "-Dthis.os=1"},
                "-Djava.library.path=${natives_directory}",
                "-Dminecraft.launcher.brand=${launcher_name}", "-Dminecraft.launcher.version=${launcher_version}",
                "-DlibraryDirectory=${library_directory}", "-Dsep=${classpath_separator}",
                "-Xmx1G",
                "-cp", "${classpath}"]
      },
      "libraries": [
        {"name": "com.example:lib:1.0", "downloads": {"artifact": {"path": "com/example/lib/1.0/lib-1.0.jar"}}},
        {"name": "org.lwjgl:lwjgl:3.3.3:natives-macos", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
        {"name": "com.example:missing:1.0"},
        {"name": "com.example:nopath:1.0", "downloads": {"artifact": {"sha1": "x"}}}
      ]
    })");
}

// The document with PLATFORM replaced by this platform's rule name.
Json with_platform(const Json& document) {
    // The replacement is done on the written-out text, so it reaches every rule without walking
    // the document.
    std::string text = document.dump();
    // Each round searches from the start again and ends when nothing is found, which relies on the
    // system's name not containing PLATFORM itself. The 8 is the length of that word.
    for (std::size_t at; (at = text.find("PLATFORM")) != std::string::npos;) text.replace(at, 8, version::RULE_OS_NAME);
    return Json::parse(text);
}

// Folder and id differ here (modern and 1.21.1-custom), so the checks can tell which of the two a
// value was taken from.
TEST_F(CommandLine, ModernDocument) {
    write_version("modern", with_platform(modern_document()));
    // Only some of the libraries named in the document are put on disk. com.example:missing is
    // not, yet its path is expected below, worked out from its Maven name.
    auto lib = add_library("com/example/lib/1.0/lib-1.0.jar");
    auto natives = add_library("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-macos.jar");
    add_library("com/example/nopath/1.0/nopath-1.0.jar");  // its name must not be used instead
    // With both files present, the client file named after the id wins over the one named after
    // the folder.
    write_file(version_dir("modern") / "1.21.1-custom.jar", "client by id");
    write_file(version_dir("modern") / "modern.jar", "client by folder name");

    auto info = load("modern");
    EXPECT_EQ(info.version_id, "1.21.1-custom");
    EXPECT_EQ(info.asset_index, "17");
    EXPECT_EQ(info.client_jar, (version_dir("modern") / "1.21.1-custom.jar").string());
    // Every library the rules allow this system goes on the class path, there or not (the check before
    // Java starts tells what is missing): the macOS natives only on macOS; one without a path not.
    const std::string missing = g("libraries/com/example/missing/1.0/missing-1.0.jar");
    const Strings here = version::RULE_OS_NAME == "osx" ? Strings{lib, natives, missing} : Strings{lib, missing};
    EXPECT_EQ(info.library_paths, here);
    // The client file comes first, then the libraries in the document's order, joined with colons
    // and without one at the end.
    EXPECT_EQ(info.class_path, *info.client_jar + ":" + lib + (version::RULE_OS_NAME == "osx" ? ":" + natives : "") + ":" + missing);
    EXPECT_EQ(info.java_library_path, (version_dir("modern") / "natives").string());
    EXPECT_NE(load_log.find("json_path: \"" + (version_dir("modern") / "modern.json").string() + "\""), std::string::npos);

    auto identity = offline();
    auto uuid = offline_uuid("Steve");
    // --clientId and --xuid disappear together with their placeholders, which have no value for an
    // offline player. The demo and resolution entries depend on features that are not offered, the
    // empty rule list denies, and the numbers are skipped. --last-rule-x86 stays because its
    // disallow rule does not apply here, which leaves the earlier allow in force.
    EXPECT_EQ(game_args(info, identity),
              (Strings{"--username", "Steve", "--version", "1.21.1-custom", "--gameDir", version_dir("modern").string(),
                       "--assetsDir", g("assets"), "--assetIndex", "17", "--uuid", uuid, "--accessToken", uuid,
                       "--userType", "msa", "--versionType", "release", "--no-rules",
                       "{}", "--on-this-os", "--last-rule-x86"}));
    // The number counts the elements of the document's list before rules and placeholders are
    // dealt with: 22 plain texts, 7 objects and the number 42 make 30.
    EXPECT_EQ(args_log, "使用 arguments.game 数组格式 (元素数量: 30)\n");

    // The player's own arguments are split at spaces, tabs and line breaks, and quotes have no
    // meaning there: -Dlauncher="a b" becomes two arguments.
    auto jvm = build_jvm_arguments(info, identity, game_dir(), 4096, " -XX:+UseG1GC\t-Dlauncher=\"a b\"\n ");
    // The document's -Xmx1G gives way to the chosen memory at the same position. The natives path,
    // the brand and the version come from the document and are not added again. The log4j switch
    // is missing from it, so it is added after the document's arguments and before the player's.
    EXPECT_EQ(jvm, (Strings{"-Dthis.os=1", "-Djava.library.path=" + info.java_library_path,
                            "-Dminecraft.launcher.brand=Orvel", "-Dminecraft.launcher.version=0.1.0",
                            "-DlibraryDirectory=" + g("libraries"), "-Dsep=:", "-Xmx4096M", "-cp", info.class_path,
                            "-Dlog4j2.formatMsgNoLookups=true", "-XX:+UseG1GC", "-Dlauncher=\"a", "b\""}));
    // The document passes -cp itself: no second pair.
    auto argv = build_command_line("/jdk/bin/java", jvm, info, {"--x"});
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "-cp"), 1);
    EXPECT_EQ(argv.front(), "/jdk/bin/java");
    // With a single game argument the main class must be the last but one: it stands after all JVM
    // arguments and before those of the game.
    EXPECT_EQ(argv[argv.size() - 2], "net.minecraft.client.main.Main");
    EXPECT_EQ(argv.back(), "--x");
}

// The old format gives the game arguments as one string and has no JVM arguments at all, so
// everything Java needs has to be added by the launcher. The id is again not the folder's name.
TEST_F(CommandLine, LegacyDocument) {
    write_version("1.8.9-renamed", Json::parse(R"({
      "id": "1.8.9", "assetIndex": {"id": "1.8"}, "mainClass": "net.minecraft.client.main.Main",
      "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties ${user_properties} --userType ${user_type}  ",
      "libraries": [{"name": "com.mojang:netty:1.7.7", "downloads": {"artifact": {"path": "com/mojang/netty/1.7.7/netty-1.7.7.jar"}}},
                    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4", "natives": {"linux": "natives-linux"},
                     "downloads": {"classifiers": {"natives-linux": {"path": "x.jar"}}}}]
    })"));
    auto netty = add_library("com/mojang/netty/1.7.7/netty-1.7.7.jar");
    write_file(version_dir("1.8.9-renamed") / "1.8.9-renamed.jar", "client");
    fs::create_directories(version_dir("1.8.9-renamed") / "natives");

    auto info = load("1.8.9-renamed");
    // The client file is looked for by id first; here only the one named after the folder exists,
    // so it is taken.
    EXPECT_EQ(info.client_jar, (version_dir("1.8.9-renamed") / "1.8.9-renamed.jar").string());  // no 1.8.9.jar
    EXPECT_EQ(info.library_paths, Strings{netty});  // the natives entry is unpacked, not on the class path
    // The archive's path is taken from the classifier that the library's natives entry names for
    // the system, and it is placed below the libraries folder. No x.jar was written, so it is
    // listed whether it exists or not.
    EXPECT_EQ(info.native_archives, std::vector<fs::path>{g("libraries/x.jar")});
    EXPECT_EQ(info.java_library_path, (version_dir("1.8.9-renamed") / "natives").string());
    LaunchIdentity identity = offline("Alex");
    auto uuid = offline_uuid("Alex");
    // ${version_name} is the folder name here; the trailing spaces give empty arguments; the folders
    // keep their spaces ("Game Folders") as single arguments; the user properties are JSON.
    EXPECT_EQ(game_args(info, identity),
              (Strings{"--username", "Alex", "--version", "1.8.9-renamed", "--gameDir", version_dir("1.8.9-renamed").string(),
                       "--assetsDir", g("assets"), "--assetIndex", "1.8", "--uuid", uuid, "--accessToken", uuid,
                       "--userProperties", "{}", "--userType", "msa", "", ""}));
    // This line shows that the string was used and not the list, since the document has no
    // arguments member.
    EXPECT_EQ(args_log, "使用 minecraftArguments 字符串格式\n");
    // No JVM arguments in the document: the natives path, the memory, the lookups off, the user's own.
    EXPECT_EQ(build_jvm_arguments(info, identity, game_dir(), 2048, "   "),
              (Strings{"-Djava.library.path=" + info.java_library_path, "-Xmx2048M", "-Dminecraft.launcher.brand=Orvel", "-Dminecraft.launcher.version=0.1.0", 
                       "-Dlog4j2.formatMsgNoLookups=true"}));
}

// A loader version the way Fabric's installer writes it: libraries by Maven name only, its own main
// class and JVM argument, an empty game argument list; the parent's arguments first, then its own.
TEST_F(CommandLine, InheritingChildWithFabricStyleParent) {
    // The parent's libraries have a path and no name, the child's a name and no path. asm is in
    // both, so the two forms must lead to the same file for it to be recognised as one library.
    write_version("1.21.1", Json::parse(R"({
      "id": "1.21.1", "assetIndex": {"id": "17"}, "mainClass": "net.minecraft.client.main.Main",
      "arguments": {"game": ["--version", "${version_name}"], "jvm": ["-Dparent.only=1"]},
      "libraries": [{"downloads": {"artifact": {"path": "org/ow2/asm/asm/9.6/asm-9.6.jar"}}},
                    {"downloads": {"artifact": {"path": "com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar"}}}]
    })"));
    // The value of -DFabricMcEmu has a space at either end. The expected list below keeps both, so
    // arguments from a document are neither trimmed nor split.
    write_version("fabric-loader-0.16.9-1.21.1", Json::parse(R"({
      "id": "fabric-loader-0.16.9-1.21.1", "inheritsFrom": "1.21.1",
      "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
      "arguments": {"jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "], "game": []},
      "libraries": [{"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabricmc.net/"},
                    {"name": "net.fabricmc:fabric-loader:0.16.9", "url": "https://maven.fabricmc.net/"}]
    })"));
    auto asm_lib = add_library("org/ow2/asm/asm/9.6/asm-9.6.jar");
    auto brigadier = add_library("com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar");
    auto loader = add_library("net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar");
    // The client file and the natives folder exist only in the parent's folder, so the child has
    // to find both there.
    write_file(version_dir("1.21.1") / "1.21.1.jar", "client");
    fs::create_directories(version_dir("1.21.1") / "natives");

    auto info = load("fabric-loader-0.16.9-1.21.1");
    // inherits_from is the parent the document itself names, while parents is the list of those
    // found on the way up. With a single parent both hold the same name.
    EXPECT_EQ(info.inherits_from, std::optional<std::string>("1.21.1"));
    EXPECT_EQ(info.parents, Strings{"1.21.1"});
    // What the child gives itself wins, as the main class does; what it leaves out, such as the
    // asset index, comes from the parent.
    EXPECT_EQ(info.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(info.asset_index, "17");
    EXPECT_EQ(info.client_jar, (version_dir("1.21.1") / "1.21.1.jar").string());
    // The child's libraries first; asm once, the same file named by the parent's path.
    EXPECT_EQ(info.library_paths, (Strings{asm_lib, loader, brigadier}));
    EXPECT_EQ(info.class_path, *info.client_jar + ":" + asm_lib + ":" + loader + ":" + brigadier);
    // The child has no natives folder of its own, so the parent's is the only one listed.
    EXPECT_EQ(info.native_dirs, Strings{(version_dir("1.21.1") / "natives").string()});
    EXPECT_TRUE(info.client_on_class_path);

    // The child's empty game list adds nothing to the parent's.
    auto identity = offline();
    // The argument is written in the parent, but its placeholder is filled with the name of the
    // version being launched.
    EXPECT_EQ(game_args(info, identity), (Strings{"--version", "fabric-loader-0.16.9-1.21.1"}));
    // The two elements are those of the merged list: the parent's two and none from the child.
    EXPECT_EQ(args_log, "使用 arguments.game 数组格式 (元素数量: 2)\n");
    // JVM arguments: the parent's, then the child's.
    EXPECT_EQ(build_jvm_arguments(info, identity, game_dir(), 1024, ""),
              (Strings{"-Djava.library.path=" + info.java_library_path, "-Dparent.only=1",
                       "-DFabricMcEmu= net.minecraft.client.main.Main ", "-Xmx1024M", "-Dminecraft.launcher.brand=Orvel", "-Dminecraft.launcher.version=0.1.0", 
                       "-Dlog4j2.formatMsgNoLookups=true"}));
}

// The child gives neither an id nor a main class nor arguments, so the launch depends on what the
// parent provides. The second half covers a main class that must not get the client file, and a
// parent name that is refused.
TEST_F(CommandLine, ChildWithoutArgumentsTakesTheParentsAndAnUnsafeParentIsRefused) {
    write_version("1.12.2", Json::parse(R"({"id": "1.12.2", "minecraftArguments": "--version ${version_name}",
      "mainClass": "net.minecraft.launchwrapper.Launch"})"));
    write_version("forge", Json::parse(R"({"inheritsFrom": "1.12.2",
      "libraries": [{"name": "net.minecraftforge:forge:14.23.5.2860"}]})"));
    // This time the client file lies in the child's own folder.
    write_file(version_dir("forge") / "forge.jar", "client");
    auto forge_lib = add_library("net/minecraftforge/forge/14.23.5.2860/forge-14.23.5.2860.jar");
    auto info = load("forge");
    // The parent's argument string is used, with the child's folder name as the version.
    EXPECT_EQ(game_args(info, offline()), (Strings{"--version", "forge"}));
    EXPECT_EQ(args_log, "使用 minecraftArguments 字符串格式\n");
    // Launchwrapper loads the game from the class path: the client file stays on it.
    EXPECT_EQ(info.class_path, (version_dir("forge") / "forge.jar").string() + ":" + forge_lib);

    // Forge's module-path bootstrap names the game itself and is told to pass over a client file.
    write_version("modern-forge", Json::parse(R"({"mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
      "libraries": [{"name": "net.minecraftforge:forge:14.23.5.2860"}]})"));
    // The client file does exist here, so its absence from the class path below comes from the
    // main class and not from a missing file.
    write_file(version_dir("modern-forge") / "modern-forge.jar", "client");
    EXPECT_EQ(load("modern-forge").class_path, forge_lib);

    // A parent name that would leave the versions folder is no version name: the launch says so, and
    // nothing outside is read.
    write_file(game_dir() / "outside" / "outside.json", R"({"mainClass": "evil.Main"})");
    write_version("escape", Json::parse(R"({"inheritsFrom": "../outside"})"));
    testing::DiagnosticsBuffer log;
    auto escaped = load_launch_version(game_dir(), "escape", log);
    // The refused parent makes the whole load fail. The message names both the version and the
    // parent, so the player can see which version to install again.
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().message, "版本 escape 需要的 ../outside 不是有效的版本名称，请重新安装该版本");
}

// The same log is used for all three loads and grows with each, so its text is checked by
// searching and not by comparing it whole.
TEST_F(CommandLine, MissingAndBrokenDocuments) {
    testing::DiagnosticsBuffer log;
    // The player's message speaks of a version that is not installed; that its JSON file is
    // missing is told only in the log.
    EXPECT_EQ(load_launch_version(game_dir(), "nothing", log).error().message, "版本 nothing 未安装，请先下载");
    EXPECT_NE(log.text().find("版本 JSON 不存在\n"), std::string::npos);
    // The document exists and is valid JSON, so the answer below can only come from the name. It
    // is the same answer as for a version that is not there.
    write_file(game_dir() / "secret" / "secret.json", "{}");
    EXPECT_EQ(load_launch_version(game_dir(), "../secret", log).error().message, "版本 ../secret 未安装，请先下载");
    // The folder and its document exist, so the version counts as installed, and the parser's own
    // text must reach the caller.
    write_file(version_dir("broken") / "broken.json", "{ not json");
    auto broken = load_launch_version(game_dir(), "broken", log);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message.find("parse error"), std::string::npos) << broken.error().message;
}

// A missing rules key and an empty list have opposite results: the first allows, the second
// denies. Otherwise the last rule that applies decides, and a rule without an action counts as
// allow.
TEST(Rules, GameArguments) {
    const std::string os(version::RULE_OS_NAME);
    struct Case {
        const char* name;
        std::string rules;  // "none" for no rules key
        bool allowed;
    };
    // The system and architecture tests are wider than an equality check: "unknown" as a system
    // and arm64 as an architecture both count as applying. A feature applies only when it is asked
    // to be false, and a value that is no boolean does not. In the last row the disallow for
    // Windows does not apply, so the allow before it stands.
    for (const auto& c : std::vector<Case>{
             {"no rules", "none", true},
             {"empty", "[]", false},
             {"this os", R"([{"action":"allow","os":{"name":")" + os + R"("}}])", true},
             {"unknown os", R"([{"action":"allow","os":{"name":"unknown"}}])", true},
             {"windows", R"([{"action":"allow","os":{"name":"windows"}}])", false},
             {"x86", R"([{"action":"allow","os":{"arch":"x86"}}])", false},
             {"other arch", R"([{"action":"allow","os":{"arch":"arm64"}}])", true},
             {"feature true", R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
             {"feature false", R"([{"action":"allow","features":{"is_demo_user":false}}])", true},
             {"feature not boolean", R"([{"action":"allow","features":{"is_demo_user":"no"}}])", false},
             {"no action", R"([{}])", true},
             {"last applying decides", R"([{"action":"allow"},{"action":"disallow"}])", false},
             {"disallow not applying", R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", true},
         }) {
        // A null pointer is how a missing rules key is passed, which parsed text could not
        // express: an empty list is a different case.
        if (c.rules == "none") {
            EXPECT_EQ(game_argument_allowed(nullptr), c.allowed) << c.name;
        } else {
            Json rules = Json::parse(c.rules);
            EXPECT_EQ(game_argument_allowed(&rules), c.allowed) << c.name;
        }
    }
}

// JVM arguments follow their own rules. A rule without an action denies here, where it would allow
// a game argument, and a disallow rule does not take an argument away. The function takes a
// reference and not a pointer, so the case without rules does not come up in this table.
TEST(Rules, JvmArguments) {
    const std::string os(version::RULE_OS_NAME), arch(version::RULE_ARCH);
    struct Case {
        const char* name;
        std::string rules;
        bool allowed;
    };
    // The row for macOS turns into an empty list when the test runs on macOS, so that its expected
    // answer, denied, holds on each system.
    for (const auto& c : std::vector<Case>{
             {"empty", "[]", false},
             {"this os", R"([{"action":"allow","os":{"name":")" + os + R"("}}])", true},
             {"macOS elsewhere", os == "osx" ? "[]" : R"([{"action":"allow","os":{"name":"osx"}}])", false},
             {"windows", R"([{"action":"allow","os":{"name":"windows"}}])", false},
             {"x86", R"([{"action":"allow","os":{"arch":"x86"}}])", false},
             {"this arch", R"([{"action":"allow","os":{"arch":")" + arch + R"("}}])", true},
             {"empty name", R"([{"action":"allow","os":{"name":""}}])", true},
             {"no action", R"([{"os":{"name":")" + os + R"("}}])", false},
             {"disallow never denies", R"([{"action":"disallow"},{"action":"allow"}])", true},
         })
        EXPECT_EQ(jvm_argument_allowed(Json::parse(c.rules)), c.allowed) << c.name;
}

// Covers the arguments the launcher adds by itself and when it holds back because the document or
// the player has given them already.
TEST_F(CommandLine, MemoryArgument) {
    const std::string BRAND = "-Dminecraft.launcher.brand=Orvel", VERSION = "-Dminecraft.launcher.version=0.1.0";
    struct Case {
        const char* name;
        const char* jvm;
        Strings expected;
    };
    // Only an -Xmx standing directly in the list is replaced. One inside an object is kept and the
    // chosen memory is added behind it; Java uses the last -Xmx it is given, so 3000M wins over
    // 512M. Without one in the list the memory follows the document's arguments, while the natives
    // path goes in front of them, unless the document sets it, as the first row does.
    for (const auto& c : std::vector<Case>{
             {"top-level -Xmx replaced in place", R"(["-Xmx1G", "-Da=1", "-Djava.library.path=x"])",
              {"-Xmx3000M", "-Da=1", "-Djava.library.path=x", BRAND, VERSION, "-Dlog4j2.formatMsgNoLookups=true"}},
             {"rule value -Xmx kept and memory appended", R"([{"value": "-Xmx512M"}, "-Da=1"])",
              {"-Djava.library.path=NATIVES", "-Xmx512M", "-Da=1", "-Xmx3000M", BRAND, VERSION, "-Dlog4j2.formatMsgNoLookups=true"}},
             {"empty jvm list", R"([])", {"-Djava.library.path=NATIVES", "-Xmx3000M", BRAND, VERSION, "-Dlog4j2.formatMsgNoLookups=true"}},
             {"lookups already off", R"(["-Dlog4j2.formatMsgNoLookups=true"])",
              {"-Djava.library.path=NATIVES", "-Dlog4j2.formatMsgNoLookups=true", "-Xmx3000M", BRAND, VERSION}},
             // The document's own (as 1.13 and later give them) are not given a second time.
             {"brand given", R"(["-Dminecraft.launcher.brand=${launcher_name}", "-Dminecraft.launcher.version=${launcher_version}"])",
              {"-Djava.library.path=NATIVES", BRAND, VERSION, "-Xmx3000M", "-Dlog4j2.formatMsgNoLookups=true"}},
         }) {
        // Each row writes its document over the one before under the same name, so the version has
        // to be loaded again every time.
        write_version("mem", Json{{"arguments", {{"jvm", Json::parse(c.jvm)}}}});
        auto info = load("mem");
        Strings expected = c.expected;
        // NATIVES stands for the natives folder, which is known only once the version is loaded.
        for (auto& e : expected)
            if (e == "-Djava.library.path=NATIVES") e = "-Djava.library.path=" + info.java_library_path;
        EXPECT_EQ(build_jvm_arguments(info, offline(), game_dir(), 3000, ""), expected) << c.name;
    }
    // The player's own brand stands alone.
    write_version("mem", Json{{"arguments", {{"jvm", Json::array()}}}});
    auto own = load("mem");
    // Brand and version are looked at one by one: the player's brand keeps the launcher's out, but
    // the version is still added. The player's argument stays at the end.
    EXPECT_EQ(build_jvm_arguments(own, offline(), game_dir(), 3000, "-Dminecraft.launcher.brand=Mine"),
              (Strings{"-Djava.library.path=" + own.java_library_path, "-Xmx3000M", VERSION, "-Dlog4j2.formatMsgNoLookups=true",
                       "-Dminecraft.launcher.brand=Mine"}));
    // JVM arguments that end in "-cp" with nothing after it still get the pair.
    write_version("cp", Json::object());
    // The document is an empty object, so the main class expected below is the one used when no
    // document names any.
    auto info = load("cp");
    EXPECT_EQ(build_command_line("java", {"-Xmx1M", "-cp"}, info, {}),
              (Strings{"java", "-Xmx1M", "-cp", "-cp", info.class_path, "net.minecraft.client.main.Main"}));
}

// UUID and token are stored separately, and either can be there without the other. With only a
// UUID, it stands in for the token as well.
TEST_F(CommandLine, IdentityFromTheStoredSignInEachFieldOnItsOwn) {
    AppConfig config = AppConfig::fresh();
    config.ms_uuid = "0123456789abcdef0123456789abcdef";
    auto uuid_only = make_identity("Steve", config);
    EXPECT_EQ(uuid_only.player_uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(uuid_only.access_token, "0123456789abcdef0123456789abcdef");
    // The flag follows the origin of the token: a UUID standing in for it is no secret, while a
    // stored token is, as the second half checks.
    EXPECT_FALSE(uuid_only.token_is_secret);
    config.ms_access_token = "token-xyz";
    auto signed_in = make_identity("Steve", config);
    EXPECT_EQ(signed_in.access_token, "token-xyz");
    EXPECT_TRUE(signed_in.token_is_secret);
    EXPECT_EQ(signed_in.user_type, "msa");
}

// The existing file in the game folder must neither be changed nor keep the version's folder from
// getting its own.
TEST_F(CommandLine, OptionsFileOnlyWhereNoneExists) {
    fs::create_directories(version_dir("v"));
    write_file(game_dir() / "options.txt", "lang:en_us\n");
    testing::DiagnosticsBuffer log;
    write_launch_options(game_dir(), version_dir("v"), "1.20.1", log);
    EXPECT_EQ(read_file(game_dir() / "options.txt"), "lang:en_us\n");
    // The new file is not a copy of the one in the game folder: the language is zh_cn, not the
    // en_us written there. The version line holds the text passed in and not the folder's name,
    // which is v.
    EXPECT_EQ(read_file(version_dir("v") / "options.txt"),
              "tutorialStep:none\nversion:1.20.1\nlang:zh_cn\nlauncher_name:Orvel\nlauncher_version:0.1.0\n");
    // Nothing is logged when the writing succeeds.
    EXPECT_EQ(log.text(), "");
}

// The real documents: a Fabric loader profile saved in a game folder over the real 1.21.1 document.
TEST_F(CommandLine, RealFabricProfileOverRealParent) {
    // As in the made-up example above, the child brings the main class, and the asset index comes
    // by way of the parent.
    fs::path real = orvel::testing::REAL_FIXTURES;
    auto parent_doc = real / "1-game-versions/1.21.1.json";
    auto child_doc = real / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json";
    ORVEL_NEED_REAL_FIXTURE(parent_doc);
    ORVEL_NEED_REAL_FIXTURE(child_doc);
    write_file(version_dir("1.21.1") / "1.21.1.json", read_file(parent_doc));
    write_file(version_dir("fabric-loader-0.16.9-1.21.1") / "fabric-loader-0.16.9-1.21.1.json", read_file(child_doc));
    write_file(version_dir("1.21.1") / "1.21.1.jar", "client");
    // Only one library of each document is put on disk, enough to show that both contribute to the
    // class path.
    auto loader = add_library("net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar");
    auto parent_lib = add_library("com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar");

    auto info = load("fabric-loader-0.16.9-1.21.1");
    EXPECT_EQ(info.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(info.asset_index, "17");
    EXPECT_EQ(info.java_major, 21u);
    // The colon at the end makes sure that the client file is a whole first entry and that
    // something follows it.
    EXPECT_TRUE(info.class_path.starts_with((version_dir("1.21.1") / "1.21.1.jar").string() + ":"));
    // The leading colon ties the match to the start of an entry, so that a path merely ending in
    // the same text would not do.
    EXPECT_NE(info.class_path.find(":" + parent_lib), std::string::npos);
    EXPECT_NE(info.class_path.find(":" + loader), std::string::npos);
    // An ASSERT, because the next line reads the value and must not run without it.
    ASSERT_TRUE(info.logging);
    // The argument arrives with its placeholder already replaced by the full path of the log
    // configuration below the assets folder.
    EXPECT_EQ(info.logging->argument, "-Dlog4j.configurationFile=" + g("assets/log_configs/client-1.12.xml"));

    // The real parent's own arguments on this platform: no macOS, Windows or 32-bit entries.
    auto parent = load("1.21.1");
    auto jvm = build_jvm_arguments(parent, offline(), game_dir(), 2048, "");
    for (const char* absent : {"-XstartOnFirstThread", "-Xss1M"})
        EXPECT_EQ(std::count(jvm.begin(), jvm.end(), absent), 0) << absent;
    EXPECT_EQ(std::count(jvm.begin(), jvm.end(), "-Xmx2048M"), 1);
    auto args = game_args(parent, offline());
    EXPECT_EQ(std::count(args.begin(), args.end(), "--demo"), 0);
    // Demo and quick-play arguments depend on features in the real document, so neither must
    // appear.
    EXPECT_EQ(std::count(args.begin(), args.end(), "--quickPlayPath"), 0);
    // The fourth argument is the value of --version, since the name and its value come before it.
    EXPECT_EQ(args[3], "1.21.1");
}

// Every library of a real document laid out in the libraries folder, as an installation that ignored
// the rules would leave them: the class path takes only what this system's rules allow.
TEST_F(CommandLine, RealDocumentsPutOneLwjglPerArtifactAndEverySystemIndependentLibraryOnTheClassPath) {
    // Both formats are covered: 1.8.9 gives its natives as classifiers, and 1.21.1 as libraries of
    // their own with rules.
    for (const std::string version : {"1.8.9", "1.21.1"}) {
        SCOPED_TRACE(version);
        const fs::path source = orvel::testing::REAL_FIXTURES / "1-game-versions" / (version + ".json");
        ORVEL_NEED_REAL_FIXTURE(source);
        write_file(version_dir(version) / (version + ".json"), read_file(source));
        write_file(version_dir(version) / (version + ".jar"), "client");
        std::vector<std::string> independent;
        // The document is kept as a value of its own. Looping over the members of the temporary
        // result would leave the loop with a destroyed object.
        const Json document = *parse_json(read_file(source));
        for (const Json& library : document["libraries"]) {
            // Although the loop variable is called version too, the name before :: is looked up
            // only among namespaces and types, so this still means the namespace.
            auto relative = version::library_relative_path(library);
            if (!relative) continue;
            auto file = add_library(*relative);
            // A library with neither rules nor natives is one every system needs. One named twice
            // in the document is counted once, as it is expected only once on the class path.
            if (!library.contains("rules") && !library.contains("natives") &&
                std::find(independent.begin(), independent.end(), file) == independent.end())
                independent.push_back(file);
        }

        // The class path is taken apart at the colons, which works because no path used here
        // contains one.
        std::vector<std::string> entries;
        std::istringstream class_path(load(version).class_path);
        for (std::string entry; std::getline(class_path, entry, ':');) entries.push_back(entry);
        std::vector<std::string> kept;
        std::map<std::string, std::set<std::string>> lwjgl_versions;  // artifact -> versions on the class path
        const std::string lwjgl_root = (game_dir() / "libraries/org/lwjgl").string() + "/";
        for (const auto& entry : entries) {
            // Kept in the order of the class path, so the comparison below finds a missing entry,
            // a doubled one and a changed order alike.
            if (std::find(independent.begin(), independent.end(), entry) != independent.end()) kept.push_back(entry);
            EXPECT_EQ(entry.find("natives-windows"), std::string::npos) << entry;
            EXPECT_EQ(entry.find("natives-macos"), std::string::npos) << entry;
            if (entry.rfind(lwjgl_root, 0) == 0) {
                // In the Maven layout the folder of the file is the version and the one above it
                // the artifact: org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar gives lwjgl and 3.3.3.
                fs::path file(entry);
                lwjgl_versions[file.parent_path().parent_path().filename().string()].insert(
                    file.parent_path().filename().string());
            }
        }
        // Without this check and the one on lwjgl_versions, the comparisons could pass on empty
        // lists.
        EXPECT_FALSE(independent.empty());
        EXPECT_EQ(kept, independent);  // in the document's order, as before
        EXPECT_FALSE(lwjgl_versions.empty());
        // Two versions of the same artifact would make a set of two. Java would then load each
        // class from whichever comes first, which may not fit the natives.
        for (const auto& [artifact, versions] : lwjgl_versions) EXPECT_EQ(versions.size(), 1u) << artifact;
    }
}

}  // namespace
}  // namespace orvel::launch
