// The real version documents of the game and of its loaders, installed the way an installation
// leaves them (or the loaders' own installers do, standing on the game's document), launched with a
// `java` that records its command line, and the command line held against the game's own rules.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "launch/game_process.h"
#include "launch/java_choice.h"
#include "launch/java_discovery.h"
#include "launch/launch_version.h"
#include "launch/offline_identity.h"
#include "launch/version_merge.h"
#include "launch_fixture.h"
#include "platform/process.h"
#include "support/real_fixtures.h"
#include "support/zip_builder.h"

namespace orvel::launch {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using orvel::testing::REAL_FIXTURES;
using testing::read_file;
using testing::write_file;

const fs::path VANILLA_1_21_1 = REAL_FIXTURES / "1-game-versions/1.21.1.json";
const fs::path VANILLA_1_8_9 = REAL_FIXTURES / "1-game-versions/1.8.9.json";
const fs::path FABRIC = REAL_FIXTURES / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json";
const fs::path FORGE_1_17_1 = REAL_FIXTURES / "2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json";
const fs::path FORGE_1_7_10 =
    REAL_FIXTURES / "2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json";

Json real(const fs::path& path) { return *parse_json(read_file(path)); }

// The game's 1.17.1 and 1.7.10, which the Forge documents stand on, made from the nearest real ones:
// the same shapes (1.17.1 an arguments document, 1.7.10 a minecraftArguments one whose string is
// 1.8.9's), with their own ids, asset indexes and Java.
Json game_1_17_1() {
    Json document = real(VANILLA_1_21_1);
    document["id"] = "1.17.1";
    document["assetIndex"]["id"] = "1.17";
    document["javaVersion"] = {{"component", "java-runtime-alpha"}, {"majorVersion", 16}};
    return document;
}
Json game_1_7_10() {
    Json document = real(VANILLA_1_8_9);
    document["id"] = "1.7.10";
    document["assetIndex"]["id"] = "1.7.10";
    document["assets"] = "1.7.10";
    return document;
}
// A loader's document read onto the game's the way our installation writes it: one document, no parent.
Json merged_by_us(const Json& parent, const Json& child, const std::string& id) {
    Json document = merge_inherited(parent, child);
    document["id"] = id;
    document.erase("inheritsFrom");
    return document;
}

// "group:artifact[:classifier]" of a file in the libraries folder's Maven layout.
std::string identity_of(const fs::path& relative) {
    std::vector<std::string> parts;
    for (const auto& part : relative) parts.push_back(part.string());
    if (parts.size() < 4) return relative.string();
    const std::string& file = parts.back();
    const std::string& version = parts[parts.size() - 2];
    const std::string& artifact = parts[parts.size() - 3];
    std::string group;
    for (std::size_t i = 0; i + 3 < parts.size(); ++i) group += (i ? "." : "") + parts[i];
    std::string stem = fs::path(file).stem().string();
    std::string classifier = stem.size() > artifact.size() + version.size() + 1 ? stem.substr(artifact.size() + version.size() + 2) : "";
    return group + ":" + artifact + (classifier.empty() ? "" : ":" + classifier);
}

Strings split(const std::string& text, char separator) {
    Strings out;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);) out.push_back(piece);
    return out;
}

// The value after `option` in `args`; empty when it is not there.
std::string after(const Strings& args, const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
}
std::size_t count(const Strings& args, const std::string& value) {
    return static_cast<std::size_t>(std::count(args.begin(), args.end(), value));
}
bool has_prefix(const Strings& args, const std::string& prefix) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.starts_with(prefix); });
}

// A recorded command line cut where the game's main class stands.
struct CommandLine {
    Strings jvm;
    std::string main_class;
    Strings game;
};

class RealDocuments : public testing::LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        java = home.path() / "jdk" / "bin" / "java";
        record = home.path() / "argv.bin";
        testing::make_recording_java(java, record);
    }

    fs::path g(const std::string& relative = "") const { return game_dir() / relative; }

    // What an installation leaves for `document` under versions/<name>: the document, every library
    // and natives archive it names (for every system: the launch must choose), the client file, an
    // unpacked natives folder for a legacy document, the asset index and the logging configuration.
    void install(const std::string& name, const Json& document, bool client = true, const Json& index_flags = Json::object()) {
        write_version(name, document);
        if (client) write_file(version_dir(name) / (name + ".jar"), "client of " + name);
        if (const Json* libraries = array_member(document, "libraries")) {
            for (const Json& library : *libraries) {
                if (auto relative = library_relative_path(library)) add_library(*relative);
                const Json* downloads = object_member(library, "downloads");
                const Json* classifiers = downloads ? object_member(*downloads, "classifiers") : nullptr;
                if (classifiers == nullptr) continue;
                for (const auto& [classifier, archive] : classifiers->items()) {
                    testing::ZipBuilder zip;
                    zip.add("liblwjgl.so", "native code").add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
                    zip.write(g("libraries") / archive.value("path", ""));
                }
                write_file(version_dir(name) / "natives/liblwjgl.so", "native code");
            }
        }
        if (const Json* index = object_member(document, "assetIndex")) {
            Json text = index_flags;
            text["objects"] = Json::object();
            write_file(g("assets/indexes") / (index->value("id", "legacy") + ".json"), text.dump());
        }
        if (const Json* logging = object_member(document, "logging"); logging && object_member(*logging, "client"))
            write_file(g("assets/log_configs") / (*logging)["client"]["file"]["id"].get<std::string>(), "<Configuration/>");
    }

    CommandLine launch(const std::string& name, const std::string& main_class) {
        auto answer = call("launch_game", {{"version", name}, {"username", "Steve"}, {"javaPath", java.string()}});
        EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
        EXPECT_TRUE(events.wait_until(
            [](const auto& e) {
                for (const auto& one : e)
                    if (one.name == "launch-status" && one.payload.value("stage", "") == "游戏已退出") return true;
                return false;
            },
            std::chrono::seconds(30)));
        events.clear();
        Strings argv = testing::read_recorded_argv(record);
        CommandLine line;
        auto main = std::find(argv.begin(), argv.end(), main_class);
        EXPECT_NE(main, argv.end()) << main_class;
        if (main == argv.end()) return line;
        line.jvm.assign(argv.begin() + 1, main);
        line.main_class = *main;
        line.game.assign(main + 1, argv.end());
        return line;
    }

    // The rules every version's command line keeps: no placeholder left, one class path whose
    // entries are all there and name each library once, the client file on it unless the module-path
    // bootstrap runs, the natives folder named, the log4j lookups off and the game's logging
    // configuration where its documents have one.
    void expect_the_game_rules(const CommandLine& line, const std::string& client_jar, bool client_on_class_path,
                               const std::optional<std::string>& logging_file) {
        for (const auto& arg : line.jvm) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
        for (const auto& arg : line.game) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
        ASSERT_EQ(count(line.jvm, "-cp"), 1u);
        const Strings class_path = split(after(line.jvm, "-cp"), ':');
        std::map<std::string, std::string> identities;
        const fs::path libraries = g("libraries");
        for (const auto& entry : class_path) {
            EXPECT_TRUE(fs::exists(entry)) << entry;
            if (entry.rfind(libraries.string(), 0) != 0) continue;
            auto identity = identity_of(fs::path(entry).lexically_relative(libraries));
            EXPECT_TRUE(identities.emplace(identity, entry).second) << identity << ": " << identities[identity] << " and " << entry;
            EXPECT_EQ(entry.find("natives-windows"), std::string::npos) << entry;
            EXPECT_EQ(entry.find("natives-macos"), std::string::npos) << entry;
        }
        EXPECT_EQ(count(class_path, client_jar), client_on_class_path ? 1u : 0u) << client_jar;
        const auto library_paths = std::count_if(line.jvm.begin(), line.jvm.end(),
                                                 [](const std::string& a) { return a.starts_with("-Djava.library.path="); });
        EXPECT_EQ(library_paths, 1);
        EXPECT_EQ(count(line.jvm, "-Dlog4j2.formatMsgNoLookups=true"), 1u);
        if (logging_file) {
            EXPECT_EQ(count(line.jvm, "-Dlog4j.configurationFile=" + g("assets/log_configs/" + *logging_file).string()), 1u);
        } else {
            EXPECT_FALSE(has_prefix(line.jvm, "-Dlog4j.configurationFile="));
        }
    }

    // The identity options of the game's Main, as the game reads them.
    void expect_identity(const Strings& game, const std::string& version, const std::string& version_folder) {
        const std::string uuid = offline_uuid("Steve");
        EXPECT_EQ(after(game, "--username"), "Steve");
        EXPECT_EQ(after(game, "--version"), version);
        EXPECT_EQ(after(game, "--gameDir"), version_dir(version_folder).string());
        EXPECT_EQ(after(game, "--uuid"), uuid);
        EXPECT_EQ(after(game, "--accessToken"), uuid);
        EXPECT_EQ(count(game, "--accessToken"), 1u);
    }

    // The arguments read by jopt-simple and Gson as the game (and, for legacy Forge, launchwrapper)
    // reads them: "name=value" lines, or the reader's failure.
    std::map<std::string, std::string> read_as_the_game(const std::string& mode, const Strings& game) {
        std::map<std::string, std::string> read;
#ifndef ORVEL_ARGS_CHECK_CLASSPATH
        ADD_FAILURE() << "the game-arguments reader was not built (no JDK, Gson or jopt-simple at build time)";
#else
        Strings argv{"java", "-cp", ORVEL_ARGS_CHECK_CLASSPATH, "orvel.check.GameArguments", mode};
        argv.insert(argv.end(), game.begin(), game.end());
        auto ran = process::run(argv, std::chrono::seconds(60));
        EXPECT_TRUE(ran && ran->exit_code == 0) << (ran ? ran->output : ran.error().message);
        if (!ran) return read;
        for (const auto& line : split(ran->output, '\n'))
            if (auto at = line.find('='); at != std::string::npos) read[line.substr(0, at)] = line.substr(at + 1);
#endif
        return read;
    }

    fs::path java, record;
};

TEST_F(RealDocuments, Vanilla_1_21_1) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_21_1);
    install("1.21.1", real(VANILLA_1_21_1));
    auto line = launch("1.21.1", "net.minecraft.client.main.Main");
    expect_the_game_rules(line, version_dir("1.21.1") / "1.21.1.jar", true, "client-1.12.xml");
    expect_identity(line.game, "1.21.1", "1.21.1");
    EXPECT_EQ(after(line.game, "--assetsDir"), g("assets").string());
    EXPECT_EQ(after(line.game, "--assetIndex"), "17");
    EXPECT_EQ(after(line.game, "--versionType"), "release");
    EXPECT_EQ(after(line.game, "--userType"), "msa");
    EXPECT_EQ(count(line.game, "--demo"), 0u);
}

TEST_F(RealDocuments, Vanilla_1_8_9) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    install("1.8.9", real(VANILLA_1_8_9));
    auto line = launch("1.8.9", "net.minecraft.client.main.Main");
    expect_the_game_rules(line, version_dir("1.8.9") / "1.8.9.jar", true, "client-1.7.xml");
    expect_identity(line.game, "1.8.9", "1.8.9");
    // The natives archive is unpacked, not on the class path; its folder is the one Java is told.
    EXPECT_EQ(after(line.jvm, "-cp").find("lwjgl-platform"), std::string::npos);
    EXPECT_EQ(count(line.jvm, "-Djava.library.path=" + (version_dir("1.8.9") / "natives").string()), 1u);
    auto read = read_as_the_game("game", line.game);
    EXPECT_EQ(read["userProperties"], "{}");
    EXPECT_EQ(read["assetIndex"], "1.8");
    EXPECT_EQ(read["userType"], "msa");
}

TEST_F(RealDocuments, FabricProfileStandingOnTheGame) {
    ORVEL_NEED_REAL_FIXTURE(FABRIC);
    install("1.21.1", real(VANILLA_1_21_1));
    install("fabric-loader-0.16.9-1.21.1", real(FABRIC), false);
    auto line = launch("fabric-loader-0.16.9-1.21.1", "net.fabricmc.loader.impl.launch.knot.KnotClient");
    expect_the_game_rules(line, version_dir("1.21.1") / "1.21.1.jar", true, "client-1.12.xml");
    expect_identity(line.game, "fabric-loader-0.16.9-1.21.1", "fabric-loader-0.16.9-1.21.1");
    // The game's JVM arguments and the loader's after them.
    EXPECT_EQ(count(line.jvm, "-DFabricMcEmu= net.minecraft.client.main.Main "), 1u);
    EXPECT_EQ(count(line.jvm, "-Dminecraft.launcher.brand=Orvel"), 1u);
    // The loader's asm 9.6 (its own) is the one asm on the class path.
    const std::string class_path = after(line.jvm, "-cp");
    EXPECT_NE(class_path.find("net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar"), std::string::npos);
}

// Forge 1.17.1 as Forge's installer writes it (standing on 1.17.1) and as our installation writes it
// (one document): the game's arguments and then Forge's, and the module path.
TEST_F(RealDocuments, Forge_1_17_1_BothWays) {
    ORVEL_NEED_REAL_FIXTURE(FORGE_1_17_1);
    const Json forge = real(FORGE_1_17_1);
    install("1.17.1", game_1_17_1());
    install("1.17.1-forge-37.0.97", forge, false);
    install("1.17.1-forge", merged_by_us(game_1_17_1(), forge, "1.17.1-forge"));
    for (const std::string name : {"1.17.1-forge-37.0.97", "1.17.1-forge"}) {
        SCOPED_TRACE(name);
        auto line = launch(name, "cpw.mods.bootstraplauncher.BootstrapLauncher");
        const fs::path client = name == "1.17.1-forge" ? version_dir(name) / (name + ".jar") : version_dir("1.17.1") / "1.17.1.jar";
        // Forge turns the game's logging configuration off ("logging": {}); the lookups stay off.
        expect_the_game_rules(line, client.string(), false, std::nullopt);
        expect_identity(line.game, name, name);
        EXPECT_EQ(after(line.game, "--launchTarget"), "forgeclient");
        EXPECT_EQ(after(line.game, "--fml.forgeVersion"), "37.0.97");
        EXPECT_EQ(after(line.game, "--assetIndex"), "1.17");
        const Strings module_path = split(after(line.jvm, "-p"), ':');
        ASSERT_EQ(module_path.size(), 7u);
        for (const auto& entry : module_path) EXPECT_TRUE(fs::exists(entry)) << entry;
        EXPECT_TRUE(has_prefix(line.jvm, "-DignoreList=bootstraplauncher,"));
        EXPECT_EQ(count(line.jvm, "-DlibraryDirectory=" + g("libraries").string()), 1u);
        // Forge's own library wins over the game's of the same name.
        const std::string class_path = after(line.jvm, "-cp");
        EXPECT_NE(class_path.find("org/apache/logging/log4j/log4j-core/2.14.1/"), std::string::npos);
        EXPECT_EQ(class_path.find("org/apache/logging/log4j/log4j-core/2.22.1/"), std::string::npos);
    }
}

// Legacy Forge 1.7.10 (launchwrapper) as Forge's installer writes it and as one document: the client
// file on the class path, its game arguments read by launchwrapper and the game as they read them.
TEST_F(RealDocuments, Forge_1_7_10_BothWays) {
    ORVEL_NEED_REAL_FIXTURE(FORGE_1_7_10);
    const Json forge = real(FORGE_1_7_10);
    install("1.7.10", game_1_7_10(), true, {{"virtual", true}});
    install("1.7.10-Forge10.13.4.1614-1.7.10", forge, false);
    install("1.7.10-forge", merged_by_us(game_1_7_10(), forge, "1.7.10-forge"));
    for (const std::string name : {"1.7.10-Forge10.13.4.1614-1.7.10", "1.7.10-forge"}) {
        SCOPED_TRACE(name);
        auto line = launch(name, "net.minecraft.launchwrapper.Launch");
        const fs::path client = name == "1.7.10-forge" ? version_dir(name) / (name + ".jar") : version_dir("1.7.10") / "1.7.10.jar";
        expect_the_game_rules(line, client.string(), true, "client-1.7.xml");
        const std::string class_path = after(line.jvm, "-cp");
        EXPECT_NE(class_path.find("net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"), std::string::npos);
        EXPECT_NE(class_path.find("com/google/guava/guava/17.0/"), std::string::npos);
        EXPECT_EQ(class_path.find("lwjgl-platform"), std::string::npos);
        auto read = read_as_the_game("launchwrapper", line.game);
        EXPECT_EQ(read["tweakClass"], "cpw.mods.fml.common.launcher.FMLTweaker");
        EXPECT_EQ(read["userProperties"], "{}");
        EXPECT_EQ(read["version"], name);
        EXPECT_EQ(read["gameDir"], version_dir(name).string());
        EXPECT_EQ(read["assetsDir"], g("assets").string());
        EXPECT_EQ(read["assetIndex"], "1.7.10");
        EXPECT_EQ(read["accessToken"], offline_uuid("Steve"));
    }
}

// A document of the versions before 1.7 (made from 1.8.9): the session and the assets folder by
// their own placeholders, the index's virtual folder.
TEST_F(RealDocuments, LegacyDocumentWithAVirtualIndex) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    Json document = real(VANILLA_1_8_9);
    document["id"] = "1.6.4-like";
    document["assetIndex"]["id"] = "legacy";
    document["assets"] = "legacy";
    document["type"] = "old_release";
    document["minecraftArguments"] =
        "--username ${auth_player_name} --session ${auth_session} --version ${version_name} --gameDir ${game_directory} "
        "--assetsDir ${game_assets} --versionType ${version_type}";
    install("1.6.4-like", document, true, {{"virtual", true}});
    auto line = launch("1.6.4-like", "net.minecraft.client.main.Main");
    expect_the_game_rules(line, version_dir("1.6.4-like") / "1.6.4-like.jar", true, "client-1.7.xml");
    const std::string uuid = offline_uuid("Steve");
    EXPECT_EQ(after(line.game, "--session"), "token:" + uuid + ":" + uuid);
    EXPECT_EQ(after(line.game, "--assetsDir"), g("assets/virtual/legacy").string());
    EXPECT_EQ(after(line.game, "--versionType"), "old_release");
}

// Java 8, 17 and 21 installed, JAVA_HOME naming 8: each version runs under the Java it was built for,
// whatever JAVA_HOME says and whichever is newest; without a Java 8, 1.8.9 is refused before
// anything starts.
TEST_F(RealDocuments, EachVersionUnderTheJavaItNeeds) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    install("1.8.9", real(VANILLA_1_8_9));
    install("1.21.1", real(VANILLA_1_21_1));
    install("1.17.1", game_1_17_1());
    const fs::path jvm = home.path() / "jvm";
    std::map<std::string, std::string> runtimes = {
        {"jdk8u392-b08", "1.8.0_392"}, {"jdk-17.0.15+6", "17.0.15"}, {"jdk-21.0.7+6", "21.0.7"}};
    for (const auto& [folder, version] : runtimes) {
        testing::make_recording_java(jvm / folder / "bin/java", record);
        write_file(jvm / folder / "release", "IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"" + version + "\"\n");
    }
    std::map<std::string, std::string> variables = {{"JAVA_HOME", (jvm / "jdk8u392-b08").string()}};
    JavaSearchPlaces places;
    places.getenv = [&](const char* name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    places.fixed_roots = {jvm.string()};

    testing::DiagnosticsBuffer log;
    auto run = [&](const std::string& version) {
        std::filesystem::remove(record);
        LaunchEnvironment env{.game_dir = game_dir(),
                              .config = AppConfig::fresh(),
                              .events = events,
                              .timings = timings.launch,
                              .log = log,
                              .game = game,
                              .find_java = [&] { return find_java_paths(places); },
                              .has_window = [](int) { return false; }};
        auto started = launch_game({.version = version, .username = "Steve"}, env);
        if (started) {
            EXPECT_TRUE(events.wait_until(
                [](const auto& e) {
                    return std::any_of(e.begin(), e.end(), [](const auto& one) { return one.payload.value("stage", "") == "游戏已退出"; });
                },
                std::chrono::seconds(30)));
        }
        return started;
    };
    auto java_of_run = [&] { return fs::exists(record) ? testing::read_recorded_argv(record).front() : std::string(); };

    ASSERT_TRUE(run("1.8.9"));
    EXPECT_EQ(java_of_run(), (jvm / "jdk8u392-b08/bin/java").string());
    events.clear();
    ASSERT_TRUE(run("1.21.1"));
    EXPECT_EQ(java_of_run(), (jvm / "jdk-21.0.7+6/bin/java").string());
    events.clear();
    // 1.17.1 needs 16: none here, so the lowest newer one.
    ASSERT_TRUE(run("1.17.1"));
    EXPECT_EQ(java_of_run(), (jvm / "jdk-17.0.15+6/bin/java").string());
    events.clear();

    fs::remove_all(jvm / "jdk8u392-b08");
    variables.clear();
    auto refused = run("1.8.9");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "版本 1.8.9 需要 Java 8，未找到合适的 Java：请安装 Java 8 后重试，或在设置中指定 Java 路径");
    EXPECT_TRUE(events.events().empty());  // nothing started, nothing announced
    EXPECT_FALSE(fs::exists(record));
}

TEST(JavaChoice, ReleaseFilesAndTheNeed) {
    testing::TempDir tmp;
    auto runtime = [&](const std::string& folder, const std::string& release) {
        testing::make_executable(tmp.path() / folder / "bin/java", "#!/bin/sh\n");
        if (!release.empty()) write_file(tmp.path() / folder / "release", release);
        return (tmp.path() / folder / "bin/java").string();
    };
    EXPECT_EQ(java_major_of(runtime("a", "JAVA_VERSION=\"1.8.0_392\"\n")), 8u);
    EXPECT_EQ(java_major_of(runtime("b", "IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"17.0.15\"\n")), 17u);
    EXPECT_EQ(java_major_of(runtime("c", "JAVA_VERSION=\"25\"")), 25u);
    EXPECT_EQ(java_major_of(runtime("d", "")), std::nullopt);
    // A JDK 8's inner JRE: the release file is the JDK's.
    write_file(tmp.path() / "jdk8/release", "JAVA_VERSION=\"1.8.0_202\"\n");
    EXPECT_EQ(java_major_of(runtime("jdk8/jre", "")), 8u);

    const std::vector<JavaRuntime> found = {{"/j25", 25}, {"/j21", 21}, {"/j17b", 17}, {"/j17", 17}, {"/j8", 8}, {"/none", {}}};
    struct Case {
        std::uint32_t need;
        std::vector<JavaRuntime> found;
        std::optional<std::string> chosen;
    };
    for (const auto& c : std::vector<Case>{
             {8, found, "/j8"},
             {17, found, "/j17b"},  // the first of that major, in discovery's newest-first order
             {21, found, "/j21"},
             {16, found, "/j17b"},  // the lowest newer one
             {16, {{"/j25", 25}, {"/j21", 21}}, "/j21"},
             {8, {{"/j17", 17}, {"/j21", 21}}, std::nullopt},  // never newer for 8
             {25, {{"/j21", 21}}, std::nullopt},
             {21, {{"/none", {}}}, std::nullopt},
         }) {
        auto picked = pick_java(c.need, c.found);
        EXPECT_EQ(picked ? std::optional<std::string>(picked->path) : std::nullopt, c.chosen) << c.need;
    }
}

// The player's own Java is kept whatever its major; the log says when it is not the one needed.
TEST_F(RealDocuments, AnExplicitJavaStandsWithALine) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    install("1.8.9", real(VANILLA_1_8_9));
    write_file(java.parent_path().parent_path() / "release", "JAVA_VERSION=\"21.0.7\"\n");
    testing::DiagnosticsBuffer log;
    auto info = load_launch_version(game_dir(), "1.8.9", log);
    ASSERT_TRUE(info);
    AppConfig config = AppConfig::fresh();
    config.java_path = java.string();
    auto chosen = choose_java(std::nullopt, config, *info, [] { return Strings{}; }, log);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, java.string());
    EXPECT_NE(log.text().find("指定的 Java " + java.string() + " 主版本为 21，版本 1.8.9 需要 Java 8\n"), std::string::npos)
        << log.text();
}

}  // namespace
}  // namespace orvel::launch
