// The launch rules that the real documents alone leave open: log4j lookups closed under every
// loader, the Java of old versions on a machine without Java 8, the assets folder of old indexes,
// the client file on the class path, the natives jars of 1.21, the ids of a signed-in player and the
// pre-launch look at the logging configuration.
//
// The Forge 1.12.2 and 1.16.5 documents are made here in the shape Forge's installers write them
// (the real ones are not among the shared fixtures): 14.23.5.2855 empties the game's logging
// ("logging": {}) and brings no log4j of its own, so the game's 2.8.1 loads; 14.23.5.2860 and
// 36.2.39 empty it too but bring log4j 2.15.
#include "auth/token_claims.h"
#include "launch/launch_arguments.h"
#include "launch/log4j_guard.h"
#include "platform/digest.h"
#include "platform/maven.h"
#include "real_documents.h"

namespace orvel::launch {
namespace {

using namespace real_documents;

// A library entry of the shape the installers write: name and artifact with its path.
Json library(const std::string& coordinate) {
    auto parsed = MavenCoordinate::parse(coordinate);
    return {{"name", coordinate}, {"downloads", {{"artifact", {{"path", parsed->relative_path()}, {"url", ""}}}}}};
}

// The game's libraries with log4j at `version` (api and core) in place of the document's own.
void set_log4j(Json& document, const std::string& version) {
    Json kept = Json::array();
    for (const Json& entry : document["libraries"])
        if (entry.value("name", "").find("org.apache.logging.log4j:") != 0) kept.push_back(entry);
    kept.push_back(library("org.apache.logging.log4j:log4j-api:" + version));
    kept.push_back(library("org.apache.logging.log4j:log4j-core:" + version));
    document["libraries"] = std::move(kept);
}

// 1.12.2 and 1.16.5 made from the nearest real documents, with their log4j 2.8.1 and the
// configuration the game gives from 1.12 on.
Json game_1_12_2() {
    Json document = real(VANILLA_1_8_9);
    document["id"] = "1.12.2";
    document["assetIndex"]["id"] = "1.12";
    document["assets"] = "1.12";
    set_log4j(document, "2.8.1");
    document["logging"]["client"]["file"]["id"] = "client-1.12.xml";
    return document;
}
Json game_1_16_5() {
    Json document = real(VANILLA_1_21_1);
    document["id"] = "1.16.5";
    document["assetIndex"]["id"] = "1.16";
    document["javaVersion"] = {{"component", "jre-legacy"}, {"majorVersion", 8}};
    set_log4j(document, "2.8.1");
    return document;
}

Json forge_1_12_2(const std::string& build, const std::optional<std::string>& log4j) {
    Json document = {
        {"id", "1.12.2-forge-" + build},
        {"inheritsFrom", "1.12.2"},
        {"jar", "1.12.2"},
        {"type", "release"},
        {"mainClass", "net.minecraft.launchwrapper.Launch"},
        {"logging", Json::object()},
        {"minecraftArguments",
         "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} "
         "--assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} "
         "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge"},
        {"libraries", Json::array({library("net.minecraftforge:forge:1.12.2-" + build), library("net.minecraft:launchwrapper:1.12"),
                                   library("org.ow2.asm:asm-all:5.2"), library("net.sf.jopt-simple:jopt-simple:5.0.3"),
                                   library("lzma:lzma:0.0.1")})},
    };
    if (log4j) set_log4j(document, *log4j);
    return document;
}

Json forge_1_16_5() {
    return {
        {"id", "1.16.5-forge-36.2.39"},
        {"inheritsFrom", "1.16.5"},
        {"type", "release"},
        {"mainClass", "cpw.mods.modlauncher.Launcher"},
        {"logging", Json::object()},
        {"arguments", {{"game", {"--launchTarget", "fmlclient", "--fml.forgeVersion", "36.2.39", "--fml.mcVersion", "1.16.5"}}}},
        {"libraries", Json::array({library("net.minecraftforge:forge:1.16.5-36.2.39"), library("cpw.mods:modlauncher:8.1.3"),
                                   library("org.apache.logging.log4j:log4j-api:2.15.0"),
                                   library("org.apache.logging.log4j:log4j-core:2.15.0")})},
    };
}

class LaunchRules : public RealDocuments {
protected:
    // A Java of `major` below the home folder, its release file naming it.
    std::string add_java(const std::string& folder, const std::string& version) {
        const fs::path java_path = home.path() / "jvm" / folder / "bin/java";
        testing::make_recording_java(java_path, record);
        write_file(java_path.parent_path().parent_path() / "release", "JAVA_VERSION=\"" + version + "\"\n");
        return java_path.string();
    }
    std::string logging_argument(const std::string& id) const {
        return "-Dlog4j.configurationFile=" + g("assets/log_configs/" + id).string();
    }
    Strings stages() const {
        Strings out;
        for (const auto& payload : events.payloads("launch-status")) out.push_back(payload.value("stage", ""));
        return out;
    }
};

// Whichever way Forge was installed, a log4j older than 2.10 gets the game's configuration and a
// later one Forge's own choice (none passed, the property alone).
TEST_F(LaunchRules, Log4jLookupsClosedUnderEveryForge) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    ORVEL_NEED_REAL_FIXTURE(FORGE_1_17_1);
    install("1.12.2", game_1_12_2());
    install("1.16.5", game_1_16_5());
    install("1.17.1", game_1_17_1());
    struct Case {
        std::string name;
        Json document;  // standing on its game (Forge's installer), or read onto it (ours)
        std::string main_class;
        std::optional<std::string> logging;
    };
    const Json forge_2855 = forge_1_12_2("14.23.5.2855", std::nullopt);
    const Json forge_2860 = forge_1_12_2("14.23.5.2860", "2.15.0");
    const std::vector<Case> cases = {
        {"1.12.2-forge-14.23.5.2855", forge_2855, "net.minecraft.launchwrapper.Launch", "client-1.12.xml"},
        {"forge-2855", merged_by_us(game_1_12_2(), forge_2855, "forge-2855"), "net.minecraft.launchwrapper.Launch", "client-1.12.xml"},
        {"1.12.2-forge-14.23.5.2860", forge_2860, "net.minecraft.launchwrapper.Launch", std::nullopt},
        {"forge-2860", merged_by_us(game_1_12_2(), forge_2860, "forge-2860"), "net.minecraft.launchwrapper.Launch", std::nullopt},
        {"1.16.5-forge-36.2.39", forge_1_16_5(), "cpw.mods.modlauncher.Launcher", std::nullopt},
        {"forge-1.16.5", merged_by_us(game_1_16_5(), forge_1_16_5(), "forge-1.16.5"), "cpw.mods.modlauncher.Launcher", std::nullopt},
        {"1.17.1-forge-37.0.97", real(FORGE_1_17_1), "cpw.mods.bootstraplauncher.BootstrapLauncher", std::nullopt},
        {"forge-1.17.1", merged_by_us(game_1_17_1(), real(FORGE_1_17_1), "forge-1.17.1"),
         "cpw.mods.bootstraplauncher.BootstrapLauncher", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.name, c.document, !c.document.contains("inheritsFrom"));
        auto line = launch(c.name, c.main_class);
        EXPECT_EQ(count(line.jvm, "-Dlog4j2.formatMsgNoLookups=true"), 1u);
        if (c.logging) {
            EXPECT_EQ(count(line.jvm, logging_argument(*c.logging)), 1u);
        } else {
            EXPECT_FALSE(has_prefix(line.jvm, "-Dlog4j.configurationFile=")) << c.name;
        }
    }
}

// A chain in which no document names a configuration, on a log4j before 2.10: the launcher's own,
// written where the game's would be, and written again when the file there is not its text.
TEST_F(LaunchRules, OwnConfigurationWhereTheChainHasNone) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    Json game = game_1_12_2();
    game.erase("logging");
    install("1.12.2", game);
    install("1.12.2-forge-14.23.5.2855", forge_1_12_2("14.23.5.2855", std::nullopt), false);
    const fs::path own = g("assets/log_configs") / OWN_LOGGING_ID;
    for (const std::string before : {"", "<Configuration/>"}) {
        SCOPED_TRACE(before);
        if (!before.empty()) write_file(own, before);
        auto line = launch("1.12.2-forge-14.23.5.2855", "net.minecraft.launchwrapper.Launch");
        EXPECT_EQ(count(line.jvm, logging_argument(OWN_LOGGING_ID)), 1u);
        ASSERT_TRUE(fs::exists(own));
        EXPECT_EQ(read_file(own), own_logging_configuration());
    }
    const std::string text = own_logging_configuration();
    // log4j 2.7 to 2.9 read the option, every 2.x the filter.
    EXPECT_NE(text.find("%msg{nolookups}%n"), std::string::npos);
    EXPECT_EQ(text.find("%msg%n"), std::string::npos);
    EXPECT_NE(text.find(R"(<RegexFilter regex="(?s).*\$\{[^}]*\}.*" onMatch="DENY")"), std::string::npos);

    // The game alone (1.12.2, its log4j 2.8.1) without its configuration gets it too; 1.21.1's
    // log4j needs none.
    auto alone = launch("1.12.2", "net.minecraft.client.main.Main");
    EXPECT_EQ(count(alone.jvm, logging_argument(OWN_LOGGING_ID)), 1u);
    Json modern = real(VANILLA_1_21_1);
    modern.erase("logging");
    install("1.21.1", modern);
    EXPECT_FALSE(has_prefix(launch("1.21.1", "net.minecraft.client.main.Main").jvm, "-Dlog4j.configurationFile="));
}

TEST(Log4jGuard, VersionsOnTheClassPath) {
    struct Case {
        const char* name;
        Json libraries;
        std::optional<std::vector<std::uint32_t>> version;
        bool needs;
    };
    const Json windows_only = {{"name", "org.apache.logging.log4j:log4j-core:2.0-beta9"},
                               {"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}}};
    for (const auto& c : std::vector<Case>{
             {"beta", Json::array({library("org.apache.logging.log4j:log4j-core:2.0-beta9")}), std::vector<std::uint32_t>{2, 0}, true},
             {"2.8.1", Json::array({library("org.apache.logging.log4j:log4j-core:2.8.1")}), std::vector<std::uint32_t>{2, 8, 1}, true},
             {"2.9.1", Json::array({library("org.apache.logging.log4j:log4j-core:2.9.1")}), std::vector<std::uint32_t>{2, 9, 1}, true},
             {"2.10.0", Json::array({library("org.apache.logging.log4j:log4j-core:2.10.0")}), std::vector<std::uint32_t>{2, 10, 0}, false},
             {"2.15.0 first wins", Json::array({library("org.apache.logging.log4j:log4j-core:2.15.0"),
                                                library("org.apache.logging.log4j:log4j-core:2.8.1")}),
              std::vector<std::uint32_t>{2, 15, 0}, false},
             {"api alone", Json::array({library("org.apache.logging.log4j:log4j-api:2.8.1")}), std::nullopt, false},
             {"another system's", Json::array({windows_only}), std::nullopt, false},
             {"none", Json::array(), std::nullopt, false},
         }) {
        const Json document = {{"libraries", c.libraries}};
        EXPECT_EQ(version::log4j_core_version(document), c.version) << c.name;
        EXPECT_EQ(version::lookups_need_configuration(document), c.needs) << c.name;
    }
}

// With Java 17 alone (Debian 12): the game of 1.8.9 and 1.12.2 starts on it and the page is told;
// launchwrapper (Forge 1.12.2, 1.5.2's tweak class) is refused naming Java 8, before anything starts.
TEST_F(LaunchRules, JavaWithoutEight) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    const std::string java_17 = add_java("jdk-17.0.15+6", "17.0.15");
    auto discovery = [&] { return Strings{java_17}; };
    install("1.8.9", real(VANILLA_1_8_9));
    install("1.12.2", game_1_12_2());
    install("1.12.2-forge-14.23.5.2855", forge_1_12_2("14.23.5.2855", std::nullopt), false);
    Json old = real(VANILLA_1_8_9);
    old["id"] = "1.5.2";
    old["mainClass"] = "net.minecraft.launchwrapper.Launch";
    old["minecraftArguments"] = "${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets} "
                                "--tweakClass net.minecraft.launchwrapper.AlphaVanillaTweaker";
    old["libraries"].push_back(library("net.minecraft:launchwrapper:1.5"));
    install("1.5.2", old);
    Json tweaked_only = old;  // a tweak class without a launchwrapper entry of its own
    tweaked_only["id"] = "tweaked";
    tweaked_only["libraries"].erase(tweaked_only["libraries"].size() - 1);
    install("tweaked", tweaked_only);

    for (const std::string name : {"1.8.9", "1.12.2"}) {
        SCOPED_TRACE(name);
        testing::DiagnosticsBuffer log;
        events.clear();
        ASSERT_TRUE(launch_with(name, AppConfig::fresh(), discovery, log));
        EXPECT_EQ(testing::read_recorded_argv(record).front(), java_17);
        const Strings sent = stages();
        const std::string notice = "版本 " + name + " 更适合 Java 8，未找到，已改用 Java 17 启动";
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0], "正在启动 Minecraft...");
        EXPECT_EQ(sent[1], notice);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), notice), 1);
        EXPECT_NE(log.text().find("未找到 Java 8，版本 " + name + " 改用 Java 17: " + java_17 + "\n"), std::string::npos) << log.text();
    }
    for (const std::string name : {"1.12.2-forge-14.23.5.2855", "1.5.2", "tweaked"}) {
        SCOPED_TRACE(name);
        testing::DiagnosticsBuffer log;
        events.clear();
        auto refused = launch_with(name, AppConfig::fresh(), discovery, log);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "版本 " + name + " 需要 Java 8，未找到合适的 Java：请安装 Java 8 后重试，或在设置中指定 Java 路径");
        EXPECT_TRUE(events.events().empty());
        EXPECT_FALSE(fs::exists(record));
    }
    // The page's need stays the version's own.
    EXPECT_EQ(call("get_required_java", {{"version", "1.12.2"}}), Json(8));
    EXPECT_EQ(call("get_required_java", {{"version", "1.12.2-forge-14.23.5.2855"}}), Json(8));
}

// ${game_assets} follows the index's flags (the folders the installation copies the objects to);
// ${assets_root} is always the shared assets folder.
TEST_F(LaunchRules, AssetsFolderByTheIndex) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_8_9);
    struct Case {
        const char* name;
        Json flags;
        const char* placeholder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", Json::object(), "${game_assets}", "assets"},
        {"virtual", {{"virtual", true}}, "${game_assets}", "assets/virtual/pre-1.6"},
        {"resources", {{"map_to_resources", true}}, "${game_assets}", "versions/resources/resources"},
        {"resources-root", {{"map_to_resources", true}}, "${assets_root}", "assets"},
        {"virtual-root", {{"virtual", true}}, "${assets_root}", "assets"},
        {"flags-false", {{"virtual", false}, {"map_to_resources", false}}, "${game_assets}", "assets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Json document = real(VANILLA_1_8_9);
        document["id"] = name;
        document["assetIndex"]["id"] = "pre-1.6";
        document["assets"] = "pre-1.6";
        document["minecraftArguments"] = std::string("${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ") +
                                         c.placeholder;
        fs::remove_all(g("assets/indexes"));
        install(name, document, true, c.flags);
        auto line = launch(name, "net.minecraft.client.main.Main");
        std::string expected = c.expected;
        if (expected == "versions/resources/resources") expected = "versions/" + name + "/resources";
        EXPECT_EQ(after(line.game, "--assetsDir"), g(expected).string());
    }
}

// The client file is on the class path for every main class but the module-path bootstrap, which
// puts the game together itself.
TEST_F(LaunchRules, ClientFileOnTheClassPathByMainClass) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_21_1);
    struct Case {
        const char* main_class;
        bool on_class_path;
    };
    int n = 0;
    for (const auto& c : std::vector<Case>{{"net.minecraft.client.main.Main", true},
                                           {"net.fabricmc.loader.impl.launch.knot.KnotClient", true},
                                           {"net.minecraft.launchwrapper.Launch", true},
                                           {"cpw.mods.modlauncher.Launcher", true},
                                           {"net.neoforged.fml.startup.Client", true},
                                           {"cpw.mods.bootstraplauncher.BootstrapLauncher", false}}) {
        SCOPED_TRACE(c.main_class);
        const std::string name = "main-" + std::to_string(n++);
        Json document = real(VANILLA_1_21_1);
        document["id"] = name;
        document["mainClass"] = c.main_class;
        install(name, document);
        auto line = launch(name, c.main_class);
        const Strings class_path = split(after(line.jvm, "-cp"), ':');
        EXPECT_EQ(count(class_path, (version_dir(name) / (name + ".jar")).string()), c.on_class_path ? 1u : 0u);
    }
}

// 1.21's natives are jars of their own, chosen for this system, on the class path.
TEST_F(LaunchRules, NativesJarsOfTheModernDocumentOnTheClassPath) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_21_1);
    install("1.21.1", real(VANILLA_1_21_1));
    auto line = launch("1.21.1", "net.minecraft.client.main.Main");
    const Strings class_path = split(after(line.jvm, "-cp"), ':');
    for (const std::string jar : {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
                                  "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-linux.jar",
                                  "org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-linux.jar"})
        EXPECT_EQ(count(class_path, g("libraries/" + jar).string()), 1u) << jar;
}

// The logging configuration is one of the files the launch looks at before Java starts.
TEST_F(LaunchRules, MissingLoggingConfigurationStopsTheStart) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_21_1);
    install("1.21.1", real(VANILLA_1_21_1));
    fs::remove(g("assets/log_configs/client-1.12.xml"));
    auto answer = call("launch_game", {{"version", "1.21.1"}, {"username", "Steve"}, {"javaPath", java.string()}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "缺少 1 个游戏文件，无法启动，请修复该版本后重试: assets/log_configs/client-1.12.xml");
    EXPECT_FALSE(fs::exists(record));
}

std::string base64url(const std::string& text) {
    std::string out = digest::base64_encode(text);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// A signed-in player's Xbox id from the Minecraft token; offline none. Neither option goes out with
// an empty value, and the client id (a registered launcher's) never does.
TEST_F(LaunchRules, XboxIdAndClientIdOfTheGameArguments) {
    ORVEL_NEED_REAL_FIXTURE(VANILLA_1_21_1);
    install("1.21.1", real(VANILLA_1_21_1));
    const std::string token = base64url(R"({"alg":"HS256"})") + "." +
                              base64url(R"({"xuid":"2535428000000001","agg":"Adult","sub":"x"})") + ".c2ln";
    EXPECT_EQ(auth::xuid_of_minecraft_token(token), "2535428000000001");
    for (const std::string& bad : Strings{"no-dots", "a.%%%.b", base64url(R"({"xuid":"12a"})") + "x." + base64url("{}"),
                                  "h." + base64url(R"({"xuid":""})") + ".s", "h." + base64url("[1]") + ".s"})
        EXPECT_EQ(auth::xuid_of_minecraft_token(bad), std::nullopt) << bad;

    struct Case {
        const char* name;
        std::optional<std::string> token;
        std::string xuid;  // empty: no --xuid
    };
    for (const auto& c : std::vector<Case>{{"signed in", token, "2535428000000001"},
                                           {"token without one", std::string("eyJ-opaque-token"), ""},
                                           {"offline", std::nullopt, ""}}) {
        SCOPED_TRACE(c.name);
        AppConfig config = AppConfig::fresh();
        config.java_path = java.string();
        if (c.token) {
            config.ms_uuid = "0123456789abcdef0123456789abcdef";
            config.ms_access_token = *c.token;
        }
        testing::DiagnosticsBuffer log;
        ASSERT_TRUE(launch_with("1.21.1", config, {}, log));
        const CommandLine line = recorded_line("net.minecraft.client.main.Main");
        EXPECT_EQ(count(line.game, "--xuid"), c.xuid.empty() ? 0u : 1u);
        if (!c.xuid.empty()) EXPECT_EQ(after(line.game, "--xuid"), c.xuid);
        EXPECT_EQ(count(line.game, "--clientId"), 0u);
        // The options after them are still read in pairs.
        EXPECT_EQ(after(line.game, "--userType"), "msa");
        EXPECT_EQ(after(line.game, "--versionType"), "release");
    }
}

}  // namespace
}  // namespace orvel::launch
