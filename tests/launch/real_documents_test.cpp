// The real version documents of the game and of its loaders launched with a `java` that records its
// command line, and the command line held against the game's own rules.
#include "real_documents.h"

namespace orvel::launch {
namespace {

using namespace real_documents;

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
        return launch_with(version, AppConfig::fresh(), [&] { return find_java_paths(places); }, log);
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

    // Without a Java 8 the game of 1.8.9 starts on the lowest newer one (launchwrapper versions are
    // refused: JavaWithoutEight).
    fs::remove_all(jvm / "jdk8u392-b08");
    variables.clear();
    ASSERT_TRUE(run("1.8.9"));
    EXPECT_EQ(java_of_run(), (jvm / "jdk-17.0.15+6/bin/java").string());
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
             {8, {{"/j21", 21}, {"/j17", 17}}, "/j17"},  // the lowest newer one for the game on its own
             {25, {{"/j21", 21}}, std::nullopt},
             {21, {{"/none", {}}}, std::nullopt},
         }) {
        auto picked = pick_java(c.need, c.found);
        EXPECT_EQ(picked ? std::optional<std::string>(picked->path) : std::nullopt, c.chosen) << c.need;
    }
    // launchwrapper runs on its own Java only below 16; from 16 on the need itself decides.
    EXPECT_EQ(pick_java(8, {{"/j17", 17}, {"/j21", 21}}, true), std::nullopt);
    EXPECT_EQ(pick_java(8, found, true)->path, "/j8");
    EXPECT_EQ(pick_java(16, {{"/j17", 17}}, true)->path, "/j17");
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
    EXPECT_EQ(chosen->path, java.string());
    EXPECT_EQ(chosen->instead_of_need, std::nullopt);  // the player's choice is no stand-in
    EXPECT_NE(log.text().find("指定的 Java " + java.string() + " 主版本为 21，版本 1.8.9 需要 Java 8\n"), std::string::npos)
        << log.text();
}

}  // namespace
}  // namespace orvel::launch
