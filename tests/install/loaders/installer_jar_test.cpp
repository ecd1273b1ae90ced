// The installer steps one by one: the library pre-fetch from the installer's own version.json, the
// installer run (with stand-in "java" scripts for exits, signals, time limits and the ticker), and
// the merge of the folder the installer made.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "install/loaders/installer_jar.h"
#include "loader_fixture.h"
#include "platform/json.h"
#include "support/real_fixtures.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(TailLines, KeepsTheLastLines) {
    EXPECT_EQ(install::tail_lines("a\nb\nc\n", 2), "b\nc");
    EXPECT_EQ(install::tail_lines("a\r\nb\r\n", 5), "a\nb");
    EXPECT_EQ(install::tail_lines("a\n\nb", 2), "\nb");
    EXPECT_EQ(install::tail_lines("", 3), "");
    EXPECT_EQ(install::tail_lines("only", 0), "");
}

// A stand-in for java: a shell script that records how it was started and then does `body`.
fs::path fake_java(const TempDir& dir, const std::string& body) {
    fs::path script = dir.write("java", "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"" + (dir.path() / "argv").string() +
                                            "\"\npwd > \"" + (dir.path() / "cwd").string() + "\"\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

class InstallerRun : public ::testing::Test {
protected:
    TempDir tools;
    TempDir game;
    EventRecorder events;
    DiagnosticsBuffer diagnostics;
    install::DownloadLog log{diagnostics};
    InstallTimings timings = [] {
        InstallTimings t = loader_test_timings().install;
        t.installer_limit = std::chrono::seconds(60);
        t.installer_tick = std::chrono::seconds(1);
        return t;
    }();
    Result<void> run(const fs::path& java) {
        return install::run_installer_java(java.string(), game.path() / "forge-x-installer.jar", game.path(), "Forge", events,
                                           log, timings);
    }
};

TEST_F(InstallerRun, StartsJavaInTheGameFolderAndLogsTheOutput) {
    auto err = diagnostics.from_now();
    auto java = fake_java(tools, "i=0; while [ $i -lt 14 ]; do echo out$i; i=$((i+1)); done; echo problem >&2; exit 0");
    ASSERT_TRUE(run(java));
    EXPECT_EQ(read_file(tools.path() / "argv"),
              fmt::format("-jar {} --installClient {}\n", (game.path() / "forge-x-installer.jar").string(), game.path().string()));
    EXPECT_EQ(fs::canonical(read_file(tools.path() / "cwd").substr(0, read_file(tools.path() / "cwd").size() - 1)),
              fs::canonical(game.path()));
    std::string text = err.text();
    EXPECT_NE(text.find(fmt::format("运行 Forge 安装器: {} -jar {} --installClient {}", java.string(),
                                    (game.path() / "forge-x-installer.jar").string(), game.path().string())),
              std::string::npos);
    // The last 12 lines of the output; the error output is not logged on success.
    EXPECT_NE(text.find("Forge 安装器执行成功\n--- 输出末尾 ---\nout2\nout3"), std::string::npos) << text;
    EXPECT_EQ(text.find("out1\n"), std::string::npos);
    EXPECT_EQ(text.find("problem"), std::string::npos);
}

TEST_F(InstallerRun, FailuresCarryTheExitCodeAndTheOutputsLastLines) {
    auto java = fake_java(tools, "i=0; while [ $i -lt 20 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; exit 3");
    auto err = diagnostics.from_now();
    auto failed = run(java);
    ASSERT_FALSE(failed);
    std::string out, errs;
    for (int i = 5; i < 20; ++i) {
        out += (i == 5 ? "" : "\n") + fmt::format("out{}", i);
        errs += (i == 5 ? "" : "\n") + fmt::format("err{}", i);
    }
    EXPECT_EQ(failed.error().message, fmt::format("Forge 安装器执行失败，退出码: 3\n{}\n{}", out, errs));
    EXPECT_NE(err.text().find("Forge 安装器失败，退出码 3\n--- stdout ---\nout0\n"), std::string::npos);

    auto killed = run(fake_java(tools, "kill -9 $$"));
    EXPECT_EQ(killed.error().message.rfind("Forge 安装器执行失败，退出码: -1\n", 0), 0u) << killed.error().message;

    auto missing = install::run_installer_java((tools.path() / "no-such-java").string(), game.path() / "x.jar", game.path(),
                                               "NeoForge", events, log, timings);
    EXPECT_EQ(missing.error().message.rfind("启动 NeoForge 安装器失败: ", 0), 0u) << missing.error().message;
}

TEST_F(InstallerRun, TickerReportsWhileItRunsAndTheLimitGivesUp) {
    ASSERT_TRUE(run(fake_java(tools, "sleep 2.5")));
    std::vector<long> seconds;
    for (const auto& p : events.payloads("download-progress")) {
        std::string stage = p["stage"];
        EXPECT_EQ(p["progress"], 97);
        const std::string head = "正在运行 Forge 安装器（已用 ";
        ASSERT_EQ(stage.rfind(head, 0), 0u) << stage;
        seconds.push_back(std::stol(stage.substr(head.size())));
        EXPECT_NE(stage.find(" 秒，下载依赖库中，请耐心等待）"), std::string::npos) << stage;
    }
    ASSERT_FALSE(seconds.empty());
    EXPECT_LE(seconds.size(), 3u);
    for (std::size_t i = 0; i < seconds.size(); ++i) EXPECT_GE(seconds[i], static_cast<long>(i + 1));

    events.clear();
    timings.installer_limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    // Giving up must come well before the installer ends; the wide gap between the limit and the
    // bound keeps a loaded machine from blurring the two.
    auto slow = run(fake_java(tools, "sleep 6"));
    EXPECT_EQ(slow.error().message, "Forge 安装器超时（15 分钟），已放弃等待");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
    EXPECT_TRUE(events.payloads("download-progress").empty());
}

class Prefetch : public ::testing::Test {
protected:
    FakeHttpServer server;
    TempDir dir;
    EventRecorder events;
    DiagnosticsBuffer diagnostics;
    install::DownloadLog log{diagnostics};
    std::atomic<bool> cancel{false};
    fs::path game_dir() const { return dir.path() / "game"; }
    fs::path installer(const std::string& version_json) const {
        return ZipBuilder().add("version.json", version_json).add("data/client.lzma", "x").write(dir.path() / "installer.jar");
    }
    Result<void> prefetch(const fs::path& jar) {
        return install::predownload_installer_libs(jar, game_dir(), "Forge", events, log, cancel,
                                                   std::chrono::seconds(2));
    }
    static OrderedJson library(const std::string& path, const std::string& url, std::optional<std::string> sha1) {
        OrderedJson artifact = {{"path", path}, {"url", url}};
        if (sha1) artifact["sha1"] = *sha1;
        return {{"name", path}, {"downloads", {{"artifact", artifact}}}};
    }
};

TEST_F(Prefetch, FetchesWhatIsMissingOrDifferentOneAfterAnother) {
    const std::string good = "good library", fresh = "fresh library", changed = "changed library";
    server.serve("/m/present.jar", good);
    server.serve("/m/fresh.jar", fresh);
    server.serve("/m/changed.jar", changed);
    dir.write("game/libraries/a/present.jar", good);
    dir.write("game/libraries/a/changed.jar", "an older copy");
    dir.write("game/libraries/a/unhashed.jar", "kept as it is");
    OrderedJson doc = {{"libraries",
                        {library("a/present.jar", server.url("/m/present.jar"), FakeLoaderServices::sha1(good)),
                         library("a/fresh.jar", server.url("/m/fresh.jar"), FakeLoaderServices::sha1(fresh)),
                         library("a/changed.jar", server.url("/m/changed.jar"), [&] {
                             std::string upper = FakeLoaderServices::sha1(changed);
                             for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                             return upper;
                         }()),
                         library("a/unhashed.jar", server.url("/m/unhashed.jar"), std::nullopt),
                         library("a/generated.jar", "", std::nullopt),          // made by the installer itself
                         library("../escape.jar", server.url("/m/fresh.jar"), std::nullopt),
                         library("/abs/escape.jar", server.url("/m/fresh.jar"), std::nullopt),
                         {{"name", "no artifact"}}}}};
    auto err = diagnostics.from_now();
    auto result = prefetch(installer(doc.dump()));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(game_dir() / "libraries/a/fresh.jar"), fresh);
    EXPECT_EQ(read_file(game_dir() / "libraries/a/changed.jar"), changed);
    EXPECT_EQ(read_file(game_dir() / "libraries/a/unhashed.jar"), "kept as it is");
    EXPECT_FALSE(fs::exists(dir.path() / "escape.jar"));
    EXPECT_FALSE(fs::exists("/abs/escape.jar"));
    EXPECT_EQ(server.requests_to("/m/present.jar").size(), 0u);
    EXPECT_EQ(server.requests_to("/m/fresh.jar").size(), 1u);
    Strings stages;
    for (const auto& p : events.payloads("download-progress")) stages.push_back(p["stage"].get<std::string>() + "|" + p["progress"].dump());
    EXPECT_EQ(stages, (Strings{"下载 Forge 依赖库 (2/8)|96", "下载 Forge 依赖库 (3/8)|96"}));
    EXPECT_NE(err.text().find("Forge 依赖库预下载完成 (4/8)"), std::string::npos);
}

TEST_F(Prefetch, ArchiveAndLibraryFailures) {
    EXPECT_EQ(prefetch(dir.path() / "absent.jar").error().message.rfind("打开安装器失败: ", 0), 0u);
    dir.write("not-a-zip.jar", "plain text, no archive");
    EXPECT_EQ(prefetch(dir.path() / "not-a-zip.jar").error().message.rfind("解析安装器失败: ", 0), 0u);
    EXPECT_EQ(prefetch(ZipBuilder().add("install_profile.json", "{}").write(dir.path() / "i.jar")).error().message,
              "安装器缺少 version.json");
    EXPECT_EQ(prefetch(installer("{broken")).error().message.rfind("解析 version.json 失败: ", 0), 0u);

    server.serve("/m/gone.jar", "").fail_with(404);
    server.serve("/m/stalls.jar", std::string(5000, 's')).stall(std::chrono::seconds(10), 10);
    auto gone = prefetch(installer(OrderedJson{{"libraries", {library("a/gone.jar", server.url("/m/gone.jar"), std::nullopt)}}}.dump()));
    EXPECT_EQ(gone.error().message,
              fmt::format("预下载 Forge 依赖库 a/gone.jar 失败: 下载模组文件失败 [{}]: HTTP 404 Not Found", server.url("/m/gone.jar")));
    auto stalled = prefetch(installer(OrderedJson{{"libraries", {library("a/s.jar", server.url("/m/stalls.jar"), std::nullopt)}}}.dump()));
    EXPECT_EQ(stalled.error().message.rfind("预下载 Forge 依赖库 a/s.jar 失败: 下载模组数据失败", 0), 0u) << stalled.error().message;
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/a/s.jar"));

    cancel = true;
    EXPECT_EQ(prefetch(installer("{}")).error().message, "下载已取消");
}

class Merge : public ::testing::Test {
protected:
    TempDir dir;
    DiagnosticsBuffer diagnostics;
    fs::path versions() const { return dir.path() / "versions"; }
    void version_file(const std::string& folder, const std::string& text) {
        dir.write(fs::path("versions") / folder / (folder + ".json"), text);
    }
    Result<void> merge(const std::set<std::string>& before) {
        return install::inject_installer_version_into_original(dir.path(), "1.20.1", "1.20.1", versions() / "1.20.1", before,
                                                               "Forge", diagnostics);
    }
    SortedJson merged() const { return *parse_sorted_json(read_file(versions() / "1.20.1/1.20.1.json")); }
};

TEST_F(Merge, InstallerDocumentJoinsTheVersionsOwn) {
    version_file("1.20.1", R"({"id":"1.20.1","inheritsFrom":"x","mainClass":"Main","minecraftArguments":" --a 1 ",
        "libraries":[{"name":"v:one:1"}],"arguments":{"game":["--g"],"other":[1]},"assetIndex":{"id":"5"}})");
    version_file("old-forge", R"({"id":"old-forge"})");  // was there before the installer ran
    version_file("1.20.1-forge-47.2.0", R"({"id":"1.20.1-forge-47.2.0","inheritsFrom":"1.20.1","mainClass":"Boot",
        "minecraftArguments":"--a 1 --tweak","libraries":[{"name":"f:two:2"},{"name":"v:one:1"}],
        "arguments":{"game":["--launchTarget"],"jvm":["-Dx"],"default-user-jvm":["-Dy"]},"_comment_":["no"],"type":"release"})");
    auto err = diagnostics.from_now();
    ASSERT_TRUE(merge({"1.20.1", "old-forge"}));
    SortedJson doc = merged();
    EXPECT_EQ(doc["id"], "1.20.1");
    EXPECT_EQ(doc["mainClass"], "Boot");
    EXPECT_FALSE(doc.contains("inheritsFrom"));
    EXPECT_FALSE(doc.contains("_comment_"));
    EXPECT_EQ(doc["minecraftArguments"], "--a 1 --a 1 --tweak");
    EXPECT_EQ(doc["libraries"], (SortedJson{{{"name", "v:one:1"}}, {{"name", "f:two:2"}}, {{"name", "v:one:1"}}}));
    EXPECT_EQ(doc["arguments"], (SortedJson{{"game", {"--g", "--launchTarget"}}, {"jvm", {"-Dx"}}, {"other", {1}}}));
    EXPECT_EQ(doc["assetIndex"], (SortedJson{{"id", "5"}}));
    EXPECT_FALSE(doc.contains("type"));
    EXPECT_EQ(read_file(versions() / "1.20.1/1.20.1.json"), dump_pretty(doc));
    EXPECT_FALSE(fs::exists(versions() / "1.20.1-forge-47.2.0"));
    EXPECT_TRUE(fs::exists(versions() / "old-forge/old-forge.json"));
    EXPECT_NE(err.text().find("注入 Forge mainClass: Boot\n"), std::string::npos);
    EXPECT_NE(err.text().find("Forge 注入完成，已删除独立目录: 1.20.1-forge-47.2.0\n"), std::string::npos);
}

TEST_F(Merge, OnlyAFolderTheInstallerMadeIsTouched) {
    const std::string own = R"({"id":"1.20.1"})";
    version_file("1.20.1", own);
    version_file("1.20.1-forge-47.2.0", R"({"mainClass":"Boot"})");
    const std::string none = "Forge 安装器执行成功但未生成版本目录，可能已存在旧版本或安装器行为异常";
    // The installer wrote into a folder that was there already: it is neither merged nor removed.
    EXPECT_EQ(merge({"1.20.1", "1.20.1-forge-47.2.0"}).error().message, none);
    EXPECT_TRUE(fs::exists(versions() / "1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json"));
    EXPECT_EQ(read_file(versions() / "1.20.1/1.20.1.json"), own);

    // A new folder without its document is removed.
    fs::create_directories(versions() / "made-empty");
    EXPECT_EQ(merge({"1.20.1", "1.20.1-forge-47.2.0"}).error().message, "Forge 安装器生成的版本目录缺少 json: made-empty");
    EXPECT_FALSE(fs::exists(versions() / "made-empty"));

    // A new folder whose document is no JSON stays for inspection.
    version_file("made-broken", "{oops");
    EXPECT_EQ(merge({"1.20.1", "1.20.1-forge-47.2.0"}).error().message.rfind("解析 Forge 生成 json 失败: ", 0), 0u);
    EXPECT_TRUE(fs::exists(versions() / "made-broken"));
    fs::remove_all(versions() / "made-broken");

    version_file("made-array", "[1]");
    EXPECT_FALSE(merge({"1.20.1", "1.20.1-forge-47.2.0"}));
    EXPECT_EQ(read_file(versions() / "1.20.1/1.20.1.json"), own);

    auto listing = install::snapshot_version_folders(dir.path() / "no-such-folder");
    EXPECT_FALSE(listing);
}

TEST_F(Merge, RealForgeInstallerDocument) {
    const fs::path real = REAL_FIXTURES / "2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json";
    ORVEL_NEED_REAL_FIXTURE(real);
    version_file("1.20.1", R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","libraries":[{"name":"v:one:1"}],
        "arguments":{"game":["--username"],"jvm":["-Xss1M"]}})");
    dir.write("versions/1.17.1-forge-37.0.97/1.17.1-forge-37.0.97.json", read_file(real));
    ASSERT_TRUE(merge({"1.20.1"}));
    SortedJson doc = merged();
    SortedJson forge = *parse_sorted_json(read_file(real));
    EXPECT_EQ(doc["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(doc["libraries"].size(), 1 + forge["libraries"].size());
    EXPECT_EQ(doc["arguments"]["game"].size(), 1 + forge["arguments"]["game"].size());
    EXPECT_EQ(doc["arguments"]["jvm"].size(), 1 + forge["arguments"]["jvm"].size());
    EXPECT_FALSE(doc.contains("inheritsFrom"));
    EXPECT_FALSE(doc.contains("_comment_"));
}

}  // namespace
}  // namespace orvel::testing
