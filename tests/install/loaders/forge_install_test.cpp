// Forge and NeoForge installations against the fakes, the installers being our stand-in program run
// under the machine's Java: a whole installation, the checksum the installer must match, a failed
// run and the next attempt, NeoForge's two repositories, and a folder that was there before.
#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "install/loaders/forge_install.h"
#include "loader_fixture.h"
#include "platform/json.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const char* const VANILLA = R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","libraries":[{"name":"v:one:1"}],
    "arguments":{"game":["--username"],"jvm":["-Xss1M"]},"inheritsFrom":"stale"})";

std::size_t count_lines_with(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
    return n;
}

class ForgeInstall : public LoaderFixture {
protected:
    void SetUp() override {
        if (!FakeLoaderServices::installer_available()) GTEST_SKIP() << "the stand-in installer was not built (no javac)";
    }
    // The stages after the base game, without the per-library counts and the ticker (timing-bound).
    Strings stages() const {
        Strings out;
        for (const auto& s : loader_stages(true))
            if (s.find("依赖库 (") == std::string::npos && s.rfind("正在运行", 0) != 0) out.push_back(s);
        return out;
    }
    std::string installer_file(const std::string& stem, const std::string& version) const {
        return (game_dir() / fmt::format("{}-{}-installer.jar", stem, version)).string();
    }
};

TEST_F(ForgeInstall, WholeInstallationRunsTheInstallerAndMergesItsVersion) {
    auto version = game.add_version(VersionSpec::typical("1.20.1"));
    auto spec = InstallerSpec::typical("1.20.1-forge-47.2.0", "1.20.1");
    const std::string url = loaders.publish_forge_installer("1.20.1-47.2.0", spec);

    auto err = diagnostics.from_now();
    auto result = install("1.20.1", "forge", "1.20.1-47.2.0");
    ASSERT_TRUE(result) << result.error().message << "\n" << err.text();

    EXPECT_EQ(stages(), (Strings{"安装 forge Loader|95", "下载 Forge 1.20.1-47.2.0|96", "运行 Forge 安装器|97", "下载完成|100"}));
    const fs::path vdir = game_dir() / "versions/1.20.1";
    SortedJson doc = *parse_sorted_json(read_file(vdir / "1.20.1.json"));
    SortedJson vanilla = *parse_sorted_json(version.document_text);
    EXPECT_EQ(doc["id"], "1.20.1");
    EXPECT_EQ(doc["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(doc["libraries"].size(), vanilla["libraries"].size() + spec.libraries.size());
    EXPECT_EQ(doc["arguments"]["game"], (SortedJson{"--launchTarget", "forgeclient"}));
    EXPECT_FALSE(doc.contains("inheritsFrom"));
    EXPECT_FALSE(doc.contains("_comment_"));
    EXPECT_EQ(doc["downloads"], vanilla["downloads"]);
    // The installer's own folder and file are gone; the profile file it needs was made.
    EXPECT_FALSE(fs::exists(game_dir() / "versions/1.20.1-forge-47.2.0"));
    EXPECT_FALSE(fs::exists(installer_file("forge", "1.20.1-47.2.0")));
    EXPECT_EQ(read_file(game_dir() / "launcher_profiles.json"), R"({"profiles":{},"settings":{},"version":3})");
    for (const auto& lib : spec.libraries) EXPECT_EQ(read_file(game_dir() / "libraries" / lib.path), lib.content) << lib.path;

    EXPECT_EQ(hits(url + ".sha1"), 1u);
    EXPECT_EQ(hits(url), 1u);
    const std::string log = read_file(vdir / "downloads/orvel.log");
    EXPECT_NE(log.find("已创建最小 launcher_profiles.json"), std::string::npos);
    EXPECT_NE(log.find("Forge 依赖库预下载完成 (3/3)"), std::string::npos);
    EXPECT_NE(log.find("Forge 安装器执行成功\n--- 输出末尾 ---\n"), std::string::npos);
    EXPECT_NE(log.find("Successfully installed client profile 1.20.1-forge-47.2.0"), std::string::npos);
}

TEST_F(ForgeInstall, AnInstallerWithoutAPublishedChecksumIsNeitherFetchedNorRun) {
    const std::string url = loaders.publish_forge_installer("1.20.1-47.2.0", InstallerSpec::typical("x", "1.20.1"));
    const std::string mirror = game.mirror_url(1, url + ".sha1");
    struct Case {
        const char* name;
        int official_status;
        std::string official_body;
    };
    for (const Case& c : {Case{"both sources answer 404", 404, ""}, Case{"the official text is no digest", 200, "<html>maven</html>"}}) {
        if (c.official_status == 200)
            loaders.route(url + ".sha1").clear_faults().serve_instead(c.official_body);
        else
            loaders.route(url + ".sha1").fail_with(c.official_status);
        loaders.route(mirror).fail_with(404);
        auto result = run_stage("forge", "1.20.1", "1.20.1-47.2.0", VANILLA);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, fmt::format("下载 Forge 安装器失败: 无法获取安装器发布的 SHA-1 校验值: {}.sha1", url)) << c.name;
    }
    EXPECT_EQ(hits(url), 0u);
    EXPECT_FALSE(fs::exists(installer_file("forge", "1.20.1-47.2.0")));
    EXPECT_FALSE(fs::exists(game_dir() / "launcher_profiles.json"));

    // A download that does not match the checksum is never run either.
    loaders.route(url + ".sha1").clear_faults();
    loaders.route(url).wrong_bytes();
    loaders.route(game.mirror_url(1, url)).wrong_bytes();
    auto mismatch = run_stage("forge", "1.20.1", "1.20.1-47.2.0", VANILLA);
    EXPECT_EQ(mismatch.error().message, "下载 Forge 安装器失败: 所有源均无法下载: " + url);
    EXPECT_FALSE(fs::exists(installer_file("forge", "1.20.1-47.2.0")));
}

TEST_F(ForgeInstall, AFailedRunKeepsTheInstallerForTheNextAttempt) {
    auto spec = InstallerSpec::typical("1.20.1-forge-47.2.0", "1.20.1");
    spec.exit_code = 1;
    spec.stdout_text = "Extracting main jar\nProcessor failed\n";
    spec.stderr_text = "java.io.IOException: boom\n";
    const std::string url = loaders.publish_forge_installer("1.20.1-47.2.0", spec);
    home.write(game_dir().lexically_relative(home.path()) / "launcher_profiles.json", "not json, kept as it is");

    auto first = run_stage("forge", "1.20.1", "1.20.1-47.2.0", VANILLA);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message,
              "Forge 安装器执行失败，退出码: 1\nInstalling client into " + game_dir().string() +
                  "\nExtracting main jar\nProcessor failed\njava.io.IOException: boom");
    EXPECT_TRUE(fs::exists(installer_file("forge", "1.20.1-47.2.0")));
    EXPECT_EQ(read_file(game_dir() / "launcher_profiles.json"), "not json, kept as it is");
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), VANILLA);

    // The kept file matches the published checksum: it is used again without a download.
    EXPECT_FALSE(run_stage("forge", "1.20.1", "1.20.1-47.2.0", VANILLA));
    EXPECT_EQ(hits(url), 1u);
    // One that no longer matches is fetched anew.
    home.write(fs::path(installer_file("forge", "1.20.1-47.2.0")).lexically_relative(home.path()), "damaged");
    EXPECT_FALSE(run_stage("forge", "1.20.1", "1.20.1-47.2.0", VANILLA));
    EXPECT_EQ(hits(url), 2u);
}

// A pack's installation undoes a failed installer's leftovers with the rest: the stage notes its file,
// the profile file made for it and the folders it made, never a folder that was there before.
TEST_F(ForgeInstall, AFailedRunNotesWhatTheInstallerLeftBehind) {
    auto spec = InstallerSpec::typical("1.20.1-forge-47.2.0", "1.20.1");
    spec.exit_code = 1;
    spec.partial_folder = "1.20.1";
    loaders.publish_forge_installer("1.20.1-47.2.0", spec);
    home.write(game_dir().lexically_relative(home.path()) / "versions/Mine/Mine.json", "{}");

    std::vector<fs::path> leftovers;
    auto result = with_job("forge", "Pack", "1.20.1-47.2.0", VANILLA, false, [&](const install::LoaderJob& job) {
        install::LoaderJob noting = job;
        noting.version = "1.20.1";
        noting.leftovers = &leftovers;
        return install::run_loader_stage("forge", noting);
    });
    ASSERT_FALSE(result);
    std::sort(leftovers.begin(), leftovers.end());
    EXPECT_EQ(leftovers, (std::vector<fs::path>{game_dir() / "forge-1.20.1-47.2.0-installer.jar",
                                                 game_dir() / "launcher_profiles.json", game_dir() / "versions/1.20.1"}));
    // Without a caller that undoes, the installer is kept for the next attempt as before.
    EXPECT_TRUE(fs::exists(installer_file("forge", "1.20.1-47.2.0")));
}

TEST_F(ForgeInstall, NeoForgeFoundOnlyAmongSnapshots) {
    game.add_version(VersionSpec::typical("1.21"));
    auto spec = InstallerSpec::typical("neoforge-21.0.0-beta", "1.21");
    spec.libraries.resize(1);
    const std::string url = loaders.publish_neoforge_installer("snapshots", "21.0.0-beta", spec);
    // The mirror merges both repositories under one path; here it has not got this version.
    loaders.route(game.mirror_url(1, url)).fail_with(404);
    loaders.route(game.mirror_url(1, url + ".sha1")).fail_with(404);
    auto err = diagnostics.from_now();
    auto result = install("1.21", "neoforge", "21.0.0-beta");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(count_lines_with(err.text(), "尝试下载 NeoForge 安装器: "), 2u);
    EXPECT_NE(err.text().find("/releases/net/neoforged/neoforge/21.0.0-beta/neoforge-21.0.0-beta-installer.jar"), std::string::npos);
    SortedJson merged = *parse_sorted_json(read_file(game_dir() / "versions/1.21/1.21.json"));
    EXPECT_EQ(merged["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(merged["id"], "1.21");
    EXPECT_FALSE(fs::exists(game_dir() / "versions/neoforge-21.0.0-beta"));
    EXPECT_FALSE(fs::exists(installer_file("neoforge", "21.0.0-beta")));
    EXPECT_EQ(stages(), (Strings{"安装 neoforge Loader|95", "下载 NeoForge 21.0.0-beta|96", "运行 NeoForge 安装器|97", "下载完成|100"}));

    const std::string doc = R"({"id":"1.21","mainClass":"net.minecraft.client.main.Main","libraries":[]})";
    auto missing = run_stage("neoforge", "1.21", "21.0.99", doc);
    const std::string snapshots =
        game.origin(Origin::neoforge) + "/snapshots/net/neoforged/neoforge/21.0.99/neoforge-21.0.99-installer.jar";
    EXPECT_EQ(missing.error().message,
              fmt::format("下载 NeoForge 安装器失败: 无法获取安装器发布的 SHA-1 校验值: {}.sha1 (snapshots)", snapshots));
    EXPECT_EQ(run_stage("neoforge", "1.21", "../21.0.99", doc).error().message, "无效的加载器版本: ../21.0.99");
}

TEST_F(ForgeInstall, NeoForgeFor1201ComesFromItsOlderArtifact) {
    game.add_version(VersionSpec::typical("1.20.1"));
    auto spec = InstallerSpec::typical("1.20.1-NeoForge-47.1.106", "1.20.1");
    spec.libraries.resize(1);
    const std::string url = loaders.publish_legacy_neoforge_installer("1.20.1-47.1.106", spec);
    auto result = install("1.20.1", "neoforge", "1.20.1-47.1.106");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(hits(url), 1u);
    SortedJson merged = *parse_sorted_json(read_file(game_dir() / "versions/1.20.1/1.20.1.json"));
    EXPECT_EQ(merged["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_FALSE(fs::exists(game_dir() / "versions/1.20.1-NeoForge-47.1.106"));
}

TEST_F(ForgeInstall, AFolderThatExistedBeforeTheRunIsNeitherMergedNorRemoved) {
    loaders.publish_forge_installer("1.20.1-47.2.0", InstallerSpec::typical("1.20.1-forge-47.2.0", "1.20.1"));
    home.write(game_dir().lexically_relative(home.path()) / "versions/1.20.1-forge-47.2.0/keep.txt", "the user's own");
    auto result = run_stage("forge", "1.20.1", "1.20.1-47.2.0", VANILLA);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Forge 安装器执行成功但未生成版本目录，可能已存在旧版本或安装器行为异常");
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1-forge-47.2.0/keep.txt"), "the user's own");
    EXPECT_EQ(read_file(game_dir() / "versions/1.20.1/1.20.1.json"), VANILLA);
}

}  // namespace
}  // namespace orvel::testing
