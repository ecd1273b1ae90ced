// A launch that finds files missing: the installation's own downloads bring them back before Java
// starts (the official host first, then the mirrors, each file checked), or the launch is refused
// naming them and carries the request that installs the version again, which the page runs.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/game_installation.h"
#include "install/stages/launch_repair.h"
#include "launch/game_process.h"
#include "platform/digest.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class LaunchRepair : public InstallFixture {
protected:
    void SetUp() override {
        version = game.add_version(VersionSpec::typical("1.20.1"));
        java = home.path() / "jdk/bin/java";
        record = home.path() / "argv.bin";
        write_file(java, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record.string() + "'\n");
        fs::permissions(java, fs::perms::owner_all);
    }
    fs::path game_dir() { return home.game_dir(); }
    fs::path version_dir() { return game_dir() / "versions/1.20.1"; }

    // The launch as the command runs it, with the installation's downloads for what is missing.
    Result<void> launch(const std::string& version = "1.20.1") {
        launch::LaunchEnvironment env{.game_dir = game_dir(),
                                      .config = AppConfig::fresh(),
                                      .events = events,
                                      .timings = timings.launch,
                                      .log = diagnostics,
                                      .game = std::make_shared<launch::GameSlot>(),
                                      .find_java = [] { return Strings{}; },
                                      .has_window = [](int) { return false; },
                                      .repair = install::launch_repair({events, endpoints, timings, log})};
        auto started = launch::launch_game({.version = version, .username = "Steve", .java_path = java.string()}, env);
        if (started) {
            EXPECT_TRUE(events.wait_until([](const auto& e) { return has_stage(e, "游戏已退出"); }, std::chrono::seconds(30)));
        }
        return started;
    }
    static bool has_stage(const std::vector<RecordedEvent>& events, const std::string& stage) {
        for (const auto& e : events)
            if (e.name == "launch-status" && e.payload.value("stage", "") == stage) return true;
        return false;
    }
    std::vector<Json> launch_stages() { return events.payloads("launch-status"); }
    Result<void> install_again(const Json& config) {
        auto decoded = install::download_config_from_json(config);
        if (!decoded) return tl::unexpected(decoded.error());
        install::InstallServices services{state, events, endpoints, timings, log, InstallFixture::java};
        return install::install_game(services, *decoded);
    }

    PublishedVersion version;
    fs::path java, record;
};

// The document alone in its folder, as a player's copy of another game folder may leave it: the
// client file, every library, the natives archive (and the folder unpacked from it), the asset
// index and the logging configuration all come back before the game starts.
TEST_F(LaunchRepair, EverythingMissingIsFetchedBeforeJavaStarts) {
    Json document = *parse_json(version.document_text);
    const std::string xml = "<Configuration><Appenders/></Configuration>";
    const std::string xml_sha1 = digest::sha1_hex(xml);
    const std::string xml_url = game.publish(game.origin(Origin::launcher) + "/v1/objects/" + xml_sha1 + "/client-1.12.xml", xml);
    document["logging"] = {{"client",
                            {{"argument", "-Dlog4j.configurationFile=${path}"},
                             {"file", {{"id", "client-1.12.xml"}, {"sha1", xml_sha1}, {"size", xml.size()}, {"url", xml_url}}},
                             {"type", "log4j2-xml"}}}};
    for (auto& library : document["libraries"])
        if (library.contains("natives")) library["extract"] = {{"exclude", {"META-INF/"}}};
    write_file(version_dir() / "1.20.1.json", document.dump(2));
    // The official host answers nothing for the client file: its mirror does.
    game.route(version.client_url).fail_with(503);

    auto started = launch();
    ASSERT_TRUE(started) << started.error().message << diagnostics.text();

    for (const auto& [relative, content] : version.files) {
        if (relative.rfind("assets/objects/", 0) == 0) continue;  // the objects are the installation's to check
        EXPECT_EQ(read_file(game_dir() / relative), content) << relative;
    }
    EXPECT_EQ(read_file(game_dir() / "assets/log_configs/client-1.12.xml"), xml);
    EXPECT_EQ(read_file(version_dir() / "natives/liblwjgl.so"), std::string(5000, 'L'));
    EXPECT_FALSE(fs::exists(version_dir() / "natives/META-INF"));

    auto stages = launch_stages();
    ASSERT_GE(stages.size(), 2u);
    // client, 4 libraries (one of another system is not asked for), the archive and its folder,
    // the index, the logging configuration
    EXPECT_EQ(stages[0]["stage"], "正在补全游戏文件 (9 个)");
    EXPECT_EQ(stages[0]["missing"], 9);
    EXPECT_EQ(stages[0]["reinstall"], Json::parse(R"({"version": "1.20.1", "displayName": "1.20.1", "loader": "none",
                                                      "loaderVersion": "", "installFabricApi": false})"));
    EXPECT_EQ(stages[1]["stage"], "正在启动 Minecraft...");
    auto argv = read_file(record);
    EXPECT_NE(argv.find("-Dlog4j.configurationFile=" + (game_dir() / "assets/log_configs/client-1.12.xml").string()),
              std::string::npos);
}

// A library that no source serves intact: the launch is refused before Java starts, naming it; the
// request it carries installs the version again, which brings the library back once a source
// serves it, and the next launch starts.
TEST_F(LaunchRepair, AFileNoSourceServesRefusesTheLaunchAndTheInstallationAgainRepairsIt) {
    ASSERT_TRUE(install_again({{"version", "1.20.1"}, {"displayName", "1.20.1"}, {"loader", "none"},
                               {"loaderVersion", ""}, {"installFabricApi", false}}));
    events.clear();
    const fs::path library = game_dir() / "libraries/com/example/alpha/1.0/alpha-1.0.jar";
    fs::remove(library);
    const std::string url = game.origin(Origin::libraries) + "/com/example/alpha/1.0/alpha-1.0.jar";
    game.route(url).wrong_bytes();  // served, but not the bytes its hash names
    for (int mirror : {1, 2, 3}) game.fail_source(game.mirror_base(mirror), 404);

    auto refused = launch();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "缺少 1 个游戏文件，无法启动，请修复该版本后重试: libraries/com/example/alpha/1.0/alpha-1.0.jar");
    EXPECT_FALSE(fs::exists(library));
    EXPECT_FALSE(fs::exists(record));
    auto stages = launch_stages();
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0]["stage"], "正在补全游戏文件 (1 个)");
    const Json again = stages[0]["reinstall"];

    game.route(url).clear_faults();
    events.clear();
    ASSERT_TRUE(install_again(again));
    EXPECT_EQ(read_file(library), std::string(3000, 'a'));
    events.clear();
    ASSERT_TRUE(launch());
    EXPECT_EQ(launch_stages().front()["stage"], "正在启动 Minecraft...");
    EXPECT_TRUE(fs::exists(record));
}

// A version that stands on a game version the player deleted: the launch is refused naming both,
// carries the request that installs the game version, and starts once that has run.
TEST_F(LaunchRepair, AParentThatIsNotInstalledIsNamedAndOfferedForInstallation) {
    write_file(game_dir() / "versions/mine/mine.json", R"({"id": "mine", "inheritsFrom": "1.20.1"})");
    auto refused = launch("mine");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "版本 mine 需要的版本 1.20.1 未安装，请先安装它后重试");
    auto stages = launch_stages();
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0]["missingParent"], "1.20.1");
    const Json again = stages[0]["reinstall"];
    EXPECT_EQ(again, (Json{{"version", "1.20.1"}, {"displayName", "1.20.1"}, {"loader", "none"}, {"loaderVersion", ""},
                           {"installFabricApi", false}}));
    ASSERT_TRUE(install_again(again));
    events.clear();
    ASSERT_TRUE(launch("mine"));
    EXPECT_TRUE(fs::exists(record));

    // What cannot be installed as it is, is not offered.
    EXPECT_EQ(install::parent_install_request(game_dir(), "../1.20.1"), std::nullopt);
    EXPECT_EQ(install::parent_install_request(game_dir(), "1.20.1"), std::nullopt);  // installed now
}

// Which versions the launcher can install again as they are, and with which loader version, from
// the documents its installation writes.
TEST_F(LaunchRepair, TheRequestThatInstallsAVersionAgain) {
    struct Case {
        const char* name;
        std::string document;
        std::optional<Json> request;  // loader, loaderVersion
    };
    auto request = [](const std::string& name, const std::string& loader, const std::string& loader_version) {
        return Json{{"version", name}, {"displayName", name}, {"loader", loader}, {"loaderVersion", loader_version},
                    {"installFabricApi", false}};
    };
    for (const auto& c : std::vector<Case>{
             {"1.21.1", R"({"id": "1.21.1", "mainClass": "net.minecraft.client.main.Main"})", request("1.21.1", "none", "")},
             {"1.20.1", R"({"id": "1.20.1", "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
                "libraries": [{"name": "net.fabricmc:intermediary:1.20.1"}, {"name": "net.fabricmc:fabric-loader:0.16.9"}]})",
              request("1.20.1", "fabric", "0.16.9")},
             {"1.17.1", R"({"id": "1.17.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
                "arguments": {"game": ["--launchTarget", "forgeclient", "--fml.forgeVersion", "37.0.97", "--fml.mcVersion", "1.17.1",
                                       "--fml.forgeGroup", "net.minecraftforge"]},
                "libraries": [{"name": "net.minecraftforge:fmlloader:1.17.1-37.0.97"}]})",
              request("1.17.1", "forge", "1.17.1-37.0.97")},
             {"1.7.10", R"({"id": "1.7.10", "mainClass": "net.minecraft.launchwrapper.Launch",
                "libraries": [{"name": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"}]})",
              request("1.7.10", "forge", "1.7.10-10.13.4.1614-1.7.10")},
             {"1.21.4", R"({"id": "1.21.4", "arguments": {"game": ["--fml.neoForgeVersion", "21.4.111-beta", "--fml.mcVersion", "1.21.4"]},
                "libraries": [{"name": "net.neoforged.fancymodloader:loader:5.0.1"}]})",
              request("1.21.4", "neoforge", "21.4.111-beta")},
             // Written by a loader's own installer on top of the game: not ours to install again.
             {"fabric-loader-0.16.9-1.21.1", R"({"id": "fabric-loader-0.16.9-1.21.1", "inheritsFrom": "1.21.1",
                "libraries": [{"name": "net.fabricmc:fabric-loader:0.16.9"}]})", std::nullopt},
             // A folder named otherwise than the game version it holds (a modpack, a rename).
             {"My pack", R"({"id": "My pack", "clientVersion": "1.20.1"})", std::nullopt},
             // A loader whose version the document does not tell.
             {"1.19.2", R"({"id": "1.19.2", "libraries": [{"name": "net.minecraftforge:fmlloader:1.19.2-43.2.0"}]})", std::nullopt},
         }) {
        write_file(game_dir() / "versions" / c.name / (std::string(c.name) + ".json"), c.document);
        EXPECT_EQ(install::reinstall_request(game_dir(), c.name), c.request) << c.name;
    }
    EXPECT_EQ(install::reinstall_request(game_dir(), "absent"), std::nullopt);
    EXPECT_EQ(install::reinstall_request(game_dir(), "../1.21.1"), std::nullopt);
}

}  // namespace
}  // namespace orvel::testing
