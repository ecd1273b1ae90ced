// Quilt installations against the fakes: Quilt's metadata service answers a launch profile in its own
// form, whose libraries name the public Quilt and Fabric repositories; the installation fetches them
// from the configured repositories, the document becomes a Quilt one, and a profile that cannot be
// had ends the installation instead of leaving a plain game.
#include <gtest/gtest.h>

#include "install/loaders/fabric_install.h"
#include "install/loaders/quilt_install.h"
#include "install/versions/local_versions.h"
#include "loader_fixture.h"
#include "platform/json.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class QuiltInstall : public LoaderFixture {};

TEST_F(QuiltInstall, WholeInstallationGivesAQuiltVersion) {
    auto version = game.add_version(VersionSpec::typical("1.20.1"));
    auto quilt = loaders.publish_quilt("1.20.1", "0.26.0");

    auto result = install("1.20.1", Loader::quilt, "0.26.0");
    ASSERT_TRUE(result) << result.error().message;

    for (const auto& [relative, content] : quilt.files) EXPECT_EQ(read_file(game_dir() / relative), content) << relative;
    SortedJson doc = *parse_sorted_json(read_file(game_dir() / "versions/1.20.1/1.20.1.json"));
    EXPECT_EQ(doc["id"], "1.20.1");
    EXPECT_EQ(doc["mainClass"], "org.quiltmc.loader.impl.launch.knot.KnotClient");
    EXPECT_FALSE(doc.contains("inheritsFrom")) << "the game's own members stay in the document";
    const std::size_t vanilla_count = parse_sorted_json(version.document_text)->at("libraries").size();
    ASSERT_EQ(doc["libraries"].size(), vanilla_count + quilt.files.size());
    EXPECT_EQ(doc["libraries"][vanilla_count + 2]["name"], "org.quiltmc:quilt-loader:0.26.0");
    EXPECT_EQ(install::detect_loader_from_json(*parse_json(read_file(game_dir() / "versions/1.20.1/1.20.1.json"))), "quilt");

    EXPECT_EQ(loader_stages(), (Strings{"安装 quilt Loader|95", "获取 Quilt 元数据|96", "下载 Quilt 依赖库|96",
                                        "生成 Quilt 版本 JSON|97", "下载完成|100"}));
    EXPECT_EQ(loaders.route(quilt.profile_url).hits(), 1);
}

TEST_F(QuiltInstall, NoProfileNoLoaderNoSuccess) {
    game.add_version(VersionSpec::typical("1.20.1"));
    const char* const vanilla = R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","libraries":[]})";
    // The service knows no such loader version (it answers 404 with a text body).
    auto missing = run_stage(Loader::quilt, "1.20.1", "9.9.9", vanilla);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "获取 Quilt 元数据失败: HTTP 404 Not Found");
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), vanilla) << "the document is left as it was";

    // A profile that lists no loader would start the plain game.
    auto quilt = loaders.publish_quilt("1.20.1", "0.26.0");
    OrderedJson without_loader = quilt.profile;
    without_loader["libraries"].erase(2);
    loaders.route(quilt.profile_url).serve_instead(without_loader.dump());
    auto no_loader = run_stage(Loader::quilt, "1.20.1", "0.26.0", vanilla);
    ASSERT_FALSE(no_loader);
    EXPECT_EQ(no_loader.error().message, "Quilt 元数据缺少 quilt-loader 依赖库");

    // A library the repository cannot give stops the installation.
    loaders.route(quilt.profile_url).clear_faults();
    loaders.route(endpoints.install.quilt_maven + "/org/quiltmc/quilt-json5/1.0.4+final/quilt-json5-1.0.4+final.jar").fail_with(500);
    auto no_library = run_stage(Loader::quilt, "1.20.1", "0.26.0", vanilla);
    ASSERT_FALSE(no_library);
    EXPECT_EQ(no_library.error().message, "仍有 1 个 Quilt 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试");
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), vanilla);
}

TEST(LoaderLibraryBase, ThePublicRepositoriesAreTheConfiguredOnes) {
    InstallEndpoints e;
    e.quilt_maven = "http://127.0.0.1:1/quilt";
    e.fabric_maven = "http://127.0.0.1:1/fabric";
    struct Case {
        Json entry;
        std::string base;
    };
    const Case cases[] = {
        {Json{{"name", "a:b:1"}}, "http://127.0.0.1:1/quilt/"},
        {Json{{"name", "a:b:1"}, {"url", "https://maven.quiltmc.org/repository/release/"}}, "http://127.0.0.1:1/quilt/"},
        {Json{{"name", "a:b:1"}, {"url", "https://maven.fabricmc.net/"}}, "http://127.0.0.1:1/fabric/"},
        {Json{{"name", "a:b:1"}, {"url", "https://repo.example.org/m2/"}}, "https://repo.example.org/m2/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(install::library_base_of(c.entry, e, e.quilt_maven + "/"), c.base) << c.entry.dump();
}

}  // namespace
}  // namespace orvel::testing
