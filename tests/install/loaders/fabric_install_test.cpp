// Fabric installations against the fakes: a whole installation with the Fabric API, the checks on
// every loader file, files already in place, cancelling, and the Fabric API's file choice.
#include <algorithm>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "install/loaders/fabric_install.h"
#include "loader_fixture.h"
#include "platform/json.h"
#include "support/real_fixtures.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const char* const VANILLA = R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","libraries":[],
    "arguments":{"game":[],"jvm":[]}})";

OrderedJson fabric_api_versions(const std::string& first_url, const std::string& second_url, OrderedJson second_hashes,
                                bool second_primary = true) {
    return OrderedJson::array({{{"version_number", "0.92.2+1.20.1"},
                                {"files",
                                 {{{"url", first_url}, {"filename", "fabric-api-sources.jar"}, {"primary", false}, {"hashes", {{"sha1", ""}}}},
                                  {{"url", second_url}, {"filename", "fabric-api-0.92.2+1.20.1.jar"}, {"primary", second_primary},
                                   {"hashes", second_hashes}}}}},
                               {{"version_number", "0.91.0+1.20.1"}, {"files", OrderedJson::array()}}});
}

Strings stderr_lines_with(const std::string& text, const std::string& part) {
    Strings out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

class FabricInstall : public LoaderFixture {};

TEST_F(FabricInstall, WholeInstallationWithFabricApi) {
    auto version = game.add_version(VersionSpec::typical("1.20.1"));
    auto spec = FabricProfileSpec::typical("1.20.1", "0.16.14");
    // A library on a repository of its own, named with two trailing slashes.
    spec.common.push_back({"org.example:own-repo:1.0", std::string(1200, 'r'), game.official.base_url() + "/other-maven//", true});
    auto fabric = loaders.publish_fabric(spec);
    loaders.route(fabric.mirror_profile_url).fail_with(404);
    const std::string api = std::string(5000, 'A');
    loaders.publish_fabric_api(fabric_api_versions(loaders.publish_mod_file("sources.jar", "sources"),
                                                   loaders.publish_mod_file("api.jar", api), {{"sha1", FakeLoaderServices::sha1(api)}}));

    auto err = diagnostics.from_now();
    auto result = install("1.20.1", Loader::fabric, "0.16.14", true);
    ASSERT_TRUE(result) << result.error().message;

    for (const auto& [relative, content] : fabric.files) EXPECT_EQ(read_file(game_dir() / relative), content) << relative;
    const fs::path vdir = game_dir() / "versions/1.20.1";
    EXPECT_EQ(read_file(vdir / "mods/fabric-api-0.92.2+1.20.1.jar"), api);
    EXPECT_FALSE(fs::exists(vdir / "mods/fabric-api-sources.jar"));
    SortedJson doc = *parse_sorted_json(read_file(vdir / "1.20.1.json"));
    EXPECT_EQ(doc["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
    std::size_t vanilla_count = parse_sorted_json(version.document_text)->at("libraries").size();
    ASSERT_EQ(doc["libraries"].size(), vanilla_count + 2 + 4);
    EXPECT_EQ(doc["libraries"][vanilla_count],
              (SortedJson{{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", endpoints.install.fabric_maven + "/"}}));
    EXPECT_EQ(doc["libraries"][vanilla_count + 1],
              (SortedJson{{"name", "net.fabricmc:fabric-loader:0.16.14"}, {"url", endpoints.install.fabric_maven + "/"}}));

    EXPECT_EQ(loader_stages(), (Strings{"安装 fabric Loader|95", "获取 Fabric 元数据|96", "下载 Fabric 依赖库|96",
                                        "生成 Fabric 版本 JSON|97", "下载 Fabric API|98", "从 Modrinth 获取 Fabric API|98",
                                        "下载 Fabric API 0.92.2+1.20.1|98", "下载完成|100"}));

    const std::string path = "/v2/versions/loader/1.20.1/0.16.14";
    const std::string mirror_base = game.mirror_base(1) + "/fabric-meta";
    EXPECT_EQ(stderr_lines_with(err.text(), "Fabric 元数据"),
              (Strings{"尝试获取 Fabric 元数据: " + mirror_base + path, "Fabric 元数据 HTTP 错误: " + mirror_base + " - 404 Not Found",
                       "尝试获取 Fabric 元数据: " + endpoints.install.fabric_meta + path,
                       "获取 Fabric 元数据成功: " + endpoints.install.fabric_meta,
                       "尝试获取 Fabric 元数据: " + mirror_base + path + "/profile/json", "获取 Fabric 元数据成功: " + mirror_base}));
    // The launch profile's arguments, after the game's own, as Fabric's installer writes them.
    EXPECT_EQ(doc["arguments"]["jvm"], SortedJson::array({"-DFabricMcEmu= net.minecraft.client.main.Main "}));
    EXPECT_EQ(doc["arguments"]["game"], SortedJson::array());
    // Every loader file was checked against the checksum its repository publishes beside it.
    for (const auto& [relative, content] : fabric.files) {
        std::string maven_path = relative.substr(std::string("libraries/").size());
        std::string base = maven_path.find("own-repo") != std::string::npos ? game.official.base_url() + "/other-maven"
                                                                            : game.origin(Origin::fabric_maven);
        EXPECT_EQ(hits(base + "/" + maven_path + ".sha1"), 1u) << maven_path;
    }
    for (const auto& r : game.official.requests())
        for (const char* never : {"server-only", "mixinextras"}) EXPECT_EQ(r.path.find(never), std::string::npos) << never;
    auto query = game.official.requests_to("/modrinth/v2/project/P7dR8mSH/version").at(0).query;
    EXPECT_EQ(query, "game_versions=[%221.20.1%22]&loaders=[%22fabric%22]");
}

TEST_F(FabricInstall, ALibraryThatNeverMatchesItsChecksumStopsTheInstallation) {
    auto spec = FabricProfileSpec::typical("1.20.1", "0.16.14");
    spec.common.push_back({"org.example:unpublished-hash:1.0", std::string(1500, 'u'), "", false});
    auto fabric = loaders.publish_fabric(spec);
    const std::string broken = game.origin(Origin::fabric_maven) + "/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar";
    loaders.route(broken).wrong_bytes();
    loaders.route(game.mirror_url(1, broken)).wrong_bytes();

    auto err = diagnostics.from_now();
    auto result = run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "仍有 1 个 Fabric 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试");
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar"));
    EXPECT_EQ(stderr_lines_with(err.text(), "Fabric 库重试仍失败: " + broken).size(), 1u);
    // Both passes asked the official repository and the mirror.
    EXPECT_GE(hits(broken), 2u);
    EXPECT_GE(hits(game.mirror_url(1, broken)), 2u);
    // A library whose repository says it has no checksum is used, with a line saying so.
    EXPECT_EQ(read_file(game_dir() / "libraries/org/example/unpublished-hash/1.0/unpublished-hash-1.0.jar"), std::string(1500, 'u'));
    EXPECT_FALSE(stderr_lines_with(err.text(), "unpublished-hash-1.0.jar").empty());
    // The document is rewritten only after every library is in place.
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), VANILLA);
}

// The service names the intermediary mappings only at the top of its answer; the loader cannot map
// the game for its mods without them, so the version gets them on its class path, ahead of the
// loader as the service's own launch profile lists them.
TEST_F(FabricInstall, TheIntermediaryTheAnswerNamesJoinsTheVersion) {
    game.add_version(VersionSpec::typical("1.21.1"));
    auto fabric = loaders.publish_fabric(FabricProfileSpec::typical("1.21.1", "0.16.9"));
    ASSERT_EQ(fabric.profile["intermediary"]["maven"], "net.fabricmc:intermediary:1.21.1");
    for (const auto& [kind, list] : fabric.profile["launcherMeta"]["libraries"].items())
        for (const auto& entry : list) EXPECT_EQ(entry["name"].get<std::string>().find("intermediary"), std::string::npos) << kind;

    ASSERT_TRUE(install("1.21.1", Loader::fabric, "0.16.9"));
    const std::string jar = "libraries/net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar";
    EXPECT_EQ(read_file(game_dir() / jar), fabric.files.at(jar));
    EXPECT_EQ(hits(game.origin(Origin::fabric_maven) + "/net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar.sha1"), 1u);
    SortedJson doc = *parse_sorted_json(read_file(game_dir() / "versions/1.21.1/1.21.1.json"));
    std::vector<std::string> names;
    for (const auto& lib : doc["libraries"]) names.push_back(lib.value("name", ""));
    const auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("net.fabricmc:intermediary:1.21.1"), static_cast<std::ptrdiff_t>(names.size())) << "not on the class path";
    EXPECT_EQ(at("net.fabricmc:intermediary:1.21.1") + 1, at("net.fabricmc:fabric-loader:0.16.9"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "net.fabricmc:intermediary:1.21.1"), 1);

    // The service's own launch profile for the same pair lists the mappings among its libraries.
    const fs::path real = REAL_FIXTURES / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json";
    ORVEL_NEED_REAL_FIXTURE(real);
    const Json profile = *parse_json(read_file(real));
    std::vector<std::string> real_names;
    for (const auto& lib : profile.at("libraries")) real_names.push_back(lib.value("name", ""));
    const auto real_at = [&](const std::string& name) { return std::find(real_names.begin(), real_names.end(), name) - real_names.begin(); };
    EXPECT_EQ(real_at("net.fabricmc:intermediary:1.21.1") + 1, real_at("net.fabricmc:fabric-loader:0.16.9"));
}

// The loader's answer has no launch arguments; the version gets those of the service's launch
// profile (the same as Fabric's own installer writes, the real profile's), also on a game version
// whose document has none; a service without a launch profile leaves them out and says so.
TEST_F(FabricInstall, TheLaunchProfilesArgumentsJoinTheVersion) {
    const fs::path real = REAL_FIXTURES / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json";
    ORVEL_NEED_REAL_FIXTURE(real);
    const SortedJson real_arguments = parse_sorted_json(read_file(real))->at("arguments");
    const char* const legacy = R"({"id":"1.8.9","mainClass":"net.minecraft.client.main.Main","libraries":[],
        "minecraftArguments":"--username ${auth_player_name}"})";
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served);
        const std::string loader_version = served ? "0.16.9" : "0.16.10";
        auto spec = FabricProfileSpec::typical("1.8.9", loader_version);
        if (!served) spec.launch_arguments = nullptr;
        loaders.publish_fabric(spec);
        auto err = diagnostics.from_now();
        ASSERT_TRUE(run_stage(Loader::fabric, "1.8.9", loader_version, legacy));
        SortedJson doc = *parse_sorted_json(read_file(game_dir() / "versions/1.8.9/1.8.9.json"));
        EXPECT_EQ(doc["minecraftArguments"], "--username ${auth_player_name}");
        if (served) {
            EXPECT_EQ(doc["arguments"], real_arguments);
        } else {
            EXPECT_FALSE(doc.contains("arguments"));
            EXPECT_EQ(stderr_lines_with(err.text(), "未获取到 Fabric 启动配置").size(), 1u);
        }
    }
}

TEST_F(FabricInstall, TheIntermediaryIsCheckedAndAnAnswerWithoutOneSaysSo) {
    auto spec = FabricProfileSpec::typical("1.20.1", "0.16.14");
    auto fabric = loaders.publish_fabric(spec);
    const std::string jar = game.origin(Origin::fabric_maven) + "/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar";
    loaders.route(jar).wrong_bytes();
    loaders.route(game.mirror_url(1, jar)).wrong_bytes();
    auto result = run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message.rfind("下载 intermediary 失败: ", 0), 0u) << result.error().message;
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar"));
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), VANILLA);

    // An answer without `intermediary` installs as before, with a warning line.
    spec.intermediary_jar.clear();
    loaders.publish_fabric(spec);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA));
    EXPECT_EQ(stderr_lines_with(err.text(), "intermediary"),
              (Strings{"警告: Fabric 元数据未给出 intermediary，版本中不会加入映射库，模组可能无法加载"}));
    SortedJson doc = *parse_sorted_json(read_file(game_dir() / "versions/1.20.1/1.20.1.json"));
    EXPECT_EQ(doc["libraries"][0]["name"], "net.fabricmc:fabric-loader:0.16.14");

    // One whose coordinate has no Maven path is passed over the same way, naming it.
    OrderedJson odd = loaders.publish_fabric(spec).profile;
    odd["intermediary"] = {{"maven", "net.fabricmc:intermediary"}, {"version", "1.20.1"}, {"stable", true}};
    loaders.route(fabric.mirror_profile_url).serve_instead(odd.dump());
    auto odd_err = diagnostics.from_now();
    ASSERT_TRUE(run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA));
    EXPECT_EQ(stderr_lines_with(odd_err.text(), "intermediary"),
              (Strings{"警告: Fabric 元数据中的 intermediary 坐标无效，已忽略: net.fabricmc:intermediary"}));
}

TEST_F(FabricInstall, FilesInPlaceAndEntriesWithoutAPathAreCountedWithoutRequests) {
    auto spec = FabricProfileSpec::typical("1.20.1", "0.16.14");
    spec.libraries_as_list = true;
    auto fabric = loaders.publish_fabric(spec);
    for (const auto& [relative, content] : fabric.files) home.write(game_dir().lexically_relative(home.path()) / relative, "present");
    // An entry with four parts is looked for where the launch looks for it (here: present); one whose
    // path leaves its folder, or with no name, is counted and never fetched.
    home.write(game_dir().lexically_relative(home.path()) / "libraries/org/example/lib/1.0/lib-1.0-natives.jar", "present");
    OrderedJson profile = fabric.profile;
    profile["launcherMeta"]["libraries"].push_back({{"name", "org.example:lib:1.0:natives"}});
    profile["launcherMeta"]["libraries"].push_back({{"name", "org.example:..:1.0"}});
    profile["launcherMeta"]["libraries"].push_back({{"name", 42}});
    loaders.route(fabric.mirror_profile_url).serve_instead(profile.dump());
    game.official.clear_requests();
    game.mirrors.clear_requests();

    auto err = diagnostics.from_now();
    ASSERT_TRUE(run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA));
    EXPECT_EQ(game.official.request_count(), 0u);
    EXPECT_EQ(game.mirrors.request_count(), 2u);  // the loader's answer and its launch profile only
    EXPECT_EQ(loader_stages(true), (Strings{"获取 Fabric 元数据|96", "下载 Fabric 依赖库|96", "生成 Fabric 版本 JSON|97"}));
    EXPECT_FALSE(stderr_lines_with(err.text(), "fabric-loader 本体已存在").empty());
    EXPECT_NE(err.text().find("已添加 6 个库 (v0 格式)"), std::string::npos);
    EXPECT_FALSE(stderr_lines_with(err.text(), "intermediary 映射已存在").empty());
}

TEST_F(FabricInstall, NoProfileOrNoLoaderJarEndsTheStage) {
    auto fabric = loaders.publish_fabric(FabricProfileSpec::typical("1.20.1", "0.16.14"));
    loaders.route(fabric.mirror_profile_url).serve_instead("not json");
    loaders.route(fabric.profile_url).fail_with(500);
    auto err = diagnostics.from_now();
    EXPECT_EQ(run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA).error().message, "所有镜像源均无法获取 Fabric 元数据");
    EXPECT_EQ(stderr_lines_with(err.text(), "Fabric 元数据 HTTP 错误: " + endpoints.install.fabric_meta + " - 500 Internal Server Error").size(), 1u);

    loaders.route(fabric.profile_url).clear_faults();
    const std::string jar = game.origin(Origin::fabric_maven) + "/net/fabricmc/fabric-loader/0.16.14/fabric-loader-0.16.14.jar";
    loaders.route(jar).fail_with(404);
    loaders.route(game.mirror_url(1, jar)).fail_with(404);
    EXPECT_EQ(run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA).error().message, "下载 fabric-loader 失败: 所有源均无法下载: " + jar + "：HTTP 404 Not Found");
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), VANILLA);
}

TEST_F(FabricInstall, CancelDuringLibrariesEndsPromptly) {
    auto fabric = loaders.publish_fabric(FabricProfileSpec::typical("1.20.1", "0.16.14"));
    const std::string slow = game.origin(Origin::fabric_maven) + "/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar";
    loaders.route(slow).stall(std::chrono::seconds(20), 10);
    timings.install.file_idle = std::chrono::seconds(30);

    std::thread canceller([&] {
        // Bounded, so a run that never reaches the library fails instead of hanging on the join.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (hits(slow) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state.cancel_flag().store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    auto result = run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA);
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "下载已取消");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar"));
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), VANILLA);
}

TEST_F(FabricInstall, FabricApiFileChoiceAndFailures) {
    loaders.publish_fabric(FabricProfileSpec::typical("1.20.1", "0.16.14"));
    const std::string first = loaders.publish_mod_file("first.jar", "first");
    const std::string second = loaders.publish_mod_file("second.jar", "second");
    struct Case {
        const char* name;
        OrderedJson answer;
        std::string message;   // empty: success
        std::string installed; // file expected in mods
    };
    std::vector<Case> cases = {
        {"no primary file: the first", fabric_api_versions(first, second, {{"sha1", FakeLoaderServices::sha1("second")}}, false), "",
         "fabric-api-sources.jar"},
        {"no sha1 text: no comparison", fabric_api_versions(first, second, {{"sha512", "x"}}), "", "fabric-api-0.92.2+1.20.1.jar"},
        {"a sha1 that differs fails", fabric_api_versions(first, second, {{"sha1", std::string(40, 'b')}}),
         "下载 Fabric API 失败: 所有源均无法下载: " + second + "：SHA1 校验失败: 期望 " + std::string(40, 'b') + " 实际 " +
             FakeLoaderServices::sha1("second"),
         ""},
        {"empty list", OrderedJson::array(), "未找到适用于 Minecraft 1.20.1 的 Fabric API 版本", ""},
        {"not a list", OrderedJson::object(), "无效的版本列表格式", ""},
        {"no version number", OrderedJson::array({{{"files", OrderedJson::array()}}}), "缺少版本号", ""},
        {"no files", OrderedJson::array({{{"version_number", "1"}, {"files", OrderedJson::array()}}}), "未找到下载文件", ""},
        {"unsafe file name",
         OrderedJson::array({{{"version_number", "1"}, {"files", {{{"url", first}, {"filename", "../../evil.jar"}}}}}}), "缺少文件名", ""},
        {"no url", OrderedJson::array({{{"version_number", "1"}, {"files", {{{"filename", "a.jar"}}}}}}), "缺少下载 URL", ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(game_dir() / "versions/1.20.1/mods");
        loaders.publish_fabric_api(c.answer);
        auto result = run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA, true);
        if (c.message.empty()) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message;
            EXPECT_TRUE(fs::exists(game_dir() / "versions/1.20.1/mods" / c.installed)) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, c.message) << c.name;
        }
        EXPECT_FALSE(fs::exists(game_dir() / "versions/evil.jar")) << c.name;
    }
    loaders.route(game.official.base_url() + "/modrinth/v2/project/P7dR8mSH/version").serve_instead("<html>");
    EXPECT_EQ(run_stage(Loader::fabric, "1.20.1", "0.16.14", VANILLA, true).error().message.rfind("解析 Fabric API 版本失败: ", 0), 0u);
}

}  // namespace
}  // namespace orvel::testing
