// Whole installations against the fake game services: the files, the events, the log, and the ways
// an installation ends early.
#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/game_installation.h"
#include "install/stages/version_fetch.h"
#include "platform/digest.h"
#include "platform/json.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using install::DownloadConfig;

class InstallGame : public InstallFixture {
protected:
    PublishedVersion version;
    void SetUp() override { version = game.add_version(VersionSpec::typical("1.20.1")); }

    Result<void> install(DownloadConfig config) {
        install::InstallServices services{state, events, endpoints, timings, log, java};
        return install::install_game(services, config);
    }
    static DownloadConfig plain(std::string id = "1.20.1") { return {id, "My world", std::nullopt, "", false}; }
    fs::path game_dir() { return home.game_dir(); }

    // The events as "stage|progress", without the reporters' counting events, whose number depends
    // on timing.
    std::vector<std::string> stages() {
        std::vector<std::string> out;
        for (const auto& p : events.payloads("download-progress")) {
            std::string stage = p["stage"];
            if (stage.rfind("下载库 (", 0) == 0 || stage.rfind("下载资源 (", 0) == 0) continue;
            if (p.contains("downloaded")) continue;  // byte progress of the client, checked apart
            out.push_back(stage + "|" + std::to_string(p["progress"].get<int>()));
        }
        return out;
    }
};

TEST_F(InstallGame, PlainInstallLeavesEveryFileAndReportsEachStage) {
    auto err = diagnostics.from_now();
    auto result = install(plain());
    ASSERT_TRUE(result) << result.error().message;

    for (const auto& [relative, content] : version.files) EXPECT_EQ(read_file(game_dir() / relative), content) << relative;
    const fs::path vdir = game_dir() / "versions/1.20.1";
    EXPECT_EQ(*parse_sorted_json(read_file(vdir / "1.20.1.json")), *parse_sorted_json(version.document_text));
    EXPECT_EQ(read_file(vdir / "1.20.1.json"), dump_pretty(*parse_sorted_json(version.document_text)));
    for (const char* folder : {"mods", "saves", "resourcepacks", "screenshots", "logs", "crash-reports", "shaderpacks"})
        EXPECT_TRUE(fs::is_directory(vdir / folder)) << folder;

    // Natives: every entry of this system's archive below `natives`, modes masked, nothing outside.
    EXPECT_EQ(read_file(vdir / "natives/liblwjgl.so"), std::string(5000, 'L'));
    EXPECT_EQ(read_file(vdir / "natives/libopenal.so"), std::string(4000, 'O'));
    EXPECT_EQ(read_file(vdir / "natives/META-INF/MANIFEST.MF"), "Manifest-Version: 1.0\n");
    EXPECT_EQ(read_file(vdir / "natives/sub/libzstd.so"), std::string(3000, 'Z'));
    struct stat st {};
    ASSERT_EQ(::stat((vdir / "natives/sub/libzstd.so").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    for (const auto& e : fs::recursive_directory_iterator(home.path()))
        EXPECT_NE(e.path().filename(), "escape.so") << e.path();
    // The other system's archive is never fetched, nor a plain jar for an entry of classifiers only.
    for (const auto& r : game.official.requests()) {
        EXPECT_EQ(r.path.find("natives-windows"), std::string::npos);
        EXPECT_EQ(r.path.find("lwjgl-platform-3.3.1.jar"), std::string::npos);
    }
    for (const auto& e : fs::recursive_directory_iterator(game_dir()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();

    std::vector<std::string> expected = {
        "获取版本信息|0",       "获取游戏目录|0",   "创建版本目录|0",           "获取版本清单|1",
        "获取版本清单 (源 1/2)|1", "获取版本详情|3",   "下载客户端|10",            "下载依赖库|20",
        "依赖库下载完成|50",     "依赖库下载完成|50", "下载资源文件|50",           "校验并补全游戏资源|90",
        "资源校验完成|93",       "下载本地库 (natives)|94", "下载完成|100"};
    EXPECT_EQ(stages(), expected);

    // Client bytes: within 10..19, rising, ending with the whole file.
    std::vector<Json> bytes;
    for (const auto& p : events.payloads("download-progress"))
        if (p.contains("downloaded")) bytes.push_back(p);
    ASSERT_FALSE(bytes.empty());
    for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_GE(bytes[i]["downloaded"], bytes[i - 1]["downloaded"]);
    EXPECT_EQ(bytes.back()["progress"], 19);
    EXPECT_EQ(bytes.back()["downloaded"], version.files.at("versions/1.20.1/1.20.1.jar").size());

    // The installation's own log, from the moment it named its file.
    std::vector<std::string> lines;
    std::istringstream log(read_file(vdir / "downloads/orvel.log"));
    for (std::string line; std::getline(log, line);) {
        ASSERT_EQ(line.front(), '[');
        lines.push_back(line.substr(line.find("] ") + 2));
    }
    const std::string m1 = game.mirror_base(1);
    std::vector<std::string> expected_log = {
        "本次下载日志文件: " + (vdir / "downloads/orvel.log").string(),
        "开始获取版本清单...",
        "尝试镜像源 (1): " + m1 + "/mc/game/version_manifest_v2.json",
        "镜像源 " + m1 + " 请求成功",
        "解析版本清单成功",
        "获取版本详情，尝试镜像源 (1): " + game.mirror_url(1, version.document_url),
        "版本详情获取成功，来源镜像: " + m1};
    EXPECT_EQ(lines, expected_log);
    EXPECT_NE(err.text().find("[下载 "), std::string::npos);
    EXPECT_NE(err.text().find("配置: 版本=1.20.1, 名称=My world, Loader=none, Loader版本='', FabricAPI=false"),
              std::string::npos);

    // A second installation finds everything in place and fetches no file again.
    game.official.clear_requests();
    game.mirrors.clear_requests();
    events.clear();
    ASSERT_TRUE(install(plain()));
    for (const auto& r : game.official.requests()) EXPECT_EQ(r.path.find("/resources/"), std::string::npos) << r.path;
    EXPECT_EQ(stages(), expected);
}

TEST_F(InstallGame, EveryRequestPresentsTheDesktopBrowserAgent) {
    ASSERT_TRUE(install(plain()));
    std::size_t seen = 0;
    for (const FakeHttpServer* server : {&game.official, &game.mirrors})
        for (const auto& r : server->requests()) {
            EXPECT_EQ(r.header("User-Agent"), DESKTOP_BROWSER_AGENT) << r.target;
            ++seen;
        }
    EXPECT_GT(seen, 0u);
}

TEST_F(InstallGame, ManifestFallsBackThroughBothMirrorsToTheOfficialService) {
    const std::string manifest = game.origin(Origin::manifest) + "/mc/game/version_manifest_v2.json";
    game.route(game.mirror_url(1, manifest)).fail_with(404);
    game.route(game.mirror_url(2, manifest)).fail_with(503);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(install(plain()));
    auto s = stages();
    EXPECT_EQ(std::vector<std::string>(s.begin() + 4, s.begin() + 7),
              (std::vector<std::string>{"获取版本清单 (源 1/2)|1", "获取版本清单 (源 2/2)|1", "获取版本清单 (官方源)|1"}));
    EXPECT_NE(err.text().find("镜像源 " + game.mirror_base(2) + " 返回状态码: 503 Service Unavailable"), std::string::npos);

    // Every source failing ends with the last mirror's note.
    game.route(manifest).fail_with(500);
    auto failed = install(plain());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              "所有镜像源均无法获取版本清单：镜像源 " + game.mirror_base(2) + " 返回状态码: 503 Service Unavailable");
}

TEST_F(InstallGame, ADocumentThatDoesNotMatchTheManifestSha1IsTakenFromTheNextSource) {
    game.route(game.mirror_url(1, version.document_url)).serve_instead(version.document_text + " ");
    ASSERT_TRUE(install(plain()));
    EXPECT_EQ(game.route(game.mirror_url(2, version.document_url)).hits(), 1);
    EXPECT_EQ(*parse_sorted_json(read_file(game_dir() / "versions/1.20.1/1.20.1.json")),
              *parse_sorted_json(version.document_text));
}

struct RefusedCase {
    const char* name;
    Json request;  // the command's `config`, as the page sends it
    std::string message;
};

class RefusedRequests : public InstallGame, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequests, BeforeAnyFolderOrRequest) {
    auto config = install::download_config_from_json(GetParam().request);
    ASSERT_TRUE(config) << config.error().message;
    auto result = install(*config);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, GetParam().message);
    EXPECT_FALSE(fs::exists(game_dir() / "versions"));
    EXPECT_EQ(game.official.request_count() + game.mirrors.request_count(), 0u);
    EXPECT_EQ(events.payloads("download-progress").front()["stage"], "获取版本信息");
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedRequests,
    ::testing::Values(RefusedCase{"blank_loader_version", Json::array({"1.20.1", "x", "forge", "  ", false}), "请选择模组加载器版本后再下载"},
                      RefusedCase{"ideographic_space_loader_version", Json::array({"1.20.1", "x", "fabric", "\u3000\u00a0", false}),
                                  "请选择模组加载器版本后再下载"},
                      RefusedCase{"version_climbing_out", Json::array({"../x", "x", "none", "", false}), "未找到版本: ../x"},
                      RefusedCase{"version_dot_dot", Json::array({"..", "x", "none", "", false}), "未找到版本: .."},
                      RefusedCase{"version_empty", Json::array({"", "x", "none", "", false}), "未找到版本: "},
                      RefusedCase{"loader_version_path", Json::array({"1.20.1", "x", "fabric", "0.1/../../x", false}),
                                  "无效的加载器版本: 0.1/../../x"},
                      // A loader no installer answers to (compared exactly) would leave a plain game
                      // reported as a loader's: refused before anything is made.
                      RefusedCase{"loader_capitalised", Json::array({"1.20.1", "x", "Fabric", "0.20.0", false}), "不支持的模组加载器: Fabric"},
                      RefusedCase{"loader_upper_case", Json::array({"1.20.1", "x", "FORGE", "47.2.0", false}), "不支持的模组加载器: FORGE"},
                      RefusedCase{"loader_quilt_capitalised", Json::array({"1.20.1", "x", "Quilt", "0.26.0", false}),
                                  "不支持的模组加载器: Quilt"},
                      RefusedCase{"loader_unknown", Json::array({"1.20.1", "x", "liteloader", "1.0", false}), "不支持的模组加载器: liteloader"},
                      RefusedCase{"loader_empty", Json::array({"1.20.1", "x", "", "0.20.0", false}), "不支持的模组加载器: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallGame, AVersionMissingFromTheManifestKeepsTheFoldersMade) {
    auto result = install(plain("9.9.9"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "未找到版本: 9.9.9");
    EXPECT_TRUE(fs::is_directory(game_dir() / "versions/9.9.9/downloads"));
    EXPECT_TRUE(fs::is_directory(game_dir() / "versions/9.9.9/mods"));
}

// Present files are checked side by side; only the damaged ones are fetched again, and the
// verification pass leaves the rest unread and unrequested.
TEST_F(InstallGame, ASecondInstallationFetchesOnlyTheDamagedFiles) {
    ASSERT_TRUE(install(plain()));
    // One library and one asset object, each with a byte too many.
    std::vector<std::string> damaged;
    for (const char* kind : {"libraries/", "assets/objects/"}) {
        for (const auto& [relative, content] : version.files) {
            if (relative.rfind(kind, 0) != 0 || relative.find("natives") != std::string::npos) continue;
            write_file(game_dir() / relative, content + "x");
            damaged.push_back(relative);
            break;
        }
    }
    ASSERT_EQ(damaged.size(), 2u);
    game.official.clear_requests();
    game.mirrors.clear_requests();
    ASSERT_TRUE(install(plain()));
    for (const auto& [relative, content] : version.files) EXPECT_EQ(read_file(game_dir() / relative), content) << relative;
    std::vector<std::string> fetched;
    for (const auto& r : game.official.requests())
        if (r.path.find("/resources/") != std::string::npos || r.path.find(".jar") != std::string::npos)
            fetched.push_back(r.path.substr(r.path.rfind('/') + 1));
    // A library without a published hash is kept only above 1024 bytes; this one is smaller.
    std::vector<std::string> expected = {"gamma-0.3.jar"};
    for (const auto& relative : damaged) expected.push_back(relative.substr(relative.rfind('/') + 1));
    std::sort(fetched.begin(), fetched.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fetched, expected);
}

TEST_F(InstallGame, ALibraryMissingEverywhereStopsTheInstallation) {
    const std::string lib = game.origin(Origin::libraries) + "/com/example/beta/2.1/beta-2.1.jar";
    for (const auto& u : {lib, game.mirror_url(1, lib)}) game.route(u).fail_with(404);
    auto err = diagnostics.from_now();
    auto result = install(plain());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "仍有 1 个依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试");
    EXPECT_NE(err.text().find("有 1 个库下载失败，并发重试..."), std::string::npos);
    EXPECT_NE(err.text().find("重试仍失败: " + lib), std::string::npos);
}

TEST_F(InstallGame, AClientMissingEverywhereHaltsTheDownloadsRunningAhead) {
    // The asset objects stream in slowly, far slower than the client's sources all refuse: the
    // installation ends with the client's message, and the asset pass running ahead of its turn is
    // called off rather than awaited, leaving neither temporary files nor every object.
    std::size_t objects = 0;
    for (const auto& [relative, content] : version.files)
        if (relative.rfind("assets/objects/", 0) == 0) {
            ++objects;
            game.route(game.origin(Origin::assets) + "/" + relative.substr(15)).trickle(8, std::chrono::milliseconds(30));
        }
    for (int mirror = 0; mirror <= 2; ++mirror)
        game.route(mirror == 0 ? version.client_url : game.mirror_url(mirror, version.client_url)).fail_with(404);
    auto result = install(plain());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "所有源均无法下载: " + version.client_url + "：HTTP 404 Not Found");
    EXPECT_EQ(stages().back(), "下载客户端|10");
    std::size_t present = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(game_dir() / "assets/objects", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        EXPECT_NE(it->path().extension(), ".tmp") << it->path();
        if (it->is_regular_file()) ++present;
    }
    EXPECT_LT(present, objects);
}

TEST_F(InstallGame, AnAssetThatFailsOnceIsCompletedByTheVerificationPass) {
    std::string object;
    for (const auto& [relative, content] : version.files)
        if (relative.rfind("assets/objects/", 0) == 0) object = relative.substr(std::string("assets/objects/").size());
    const std::string url = game.origin(Origin::assets) + "/" + object;
    game.route(url).fail_with(404).only_first(1);
    game.route(game.mirror_url(1, url)).fail_with(404).only_first(1);
    game.route(game.mirror_url(2, url)).fail_with(404).only_first(1);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(install(plain()));
    EXPECT_NE(err.text().find("检测到 1 个资源下载失败，开始补全校验"), std::string::npos);
    EXPECT_EQ(read_file(game_dir() / "assets/objects" / object), version.files.at("assets/objects/" + object));
}

class CancelledInstall : public InstallGame {
protected:
    // Sets the cancel flag once `server` has seen a request to a path containing `part` and a
    // download has part of its body on disk, so the cancel lands mid-stream with a temporary file
    // to clean up; with `stage`, also only once that stage has begun (the libraries' and assets'
    // downloads start while the client file is still arriving). The waits have deadlines rather
    // than a fixed pause.
    std::thread cancel_when(FakeHttpServer& server, std::string part, std::string stage = "") {
        return std::thread([this, &server, part, stage] {
            auto requested = [&] {
                for (const auto& r : server.requests())
                    if (r.path.find(part) != std::string::npos) return true;
                return false;
            };
            wait_until(requested, std::chrono::seconds(30));
            if (!stage.empty()) {
                wait_until([&] {
                    auto s = stages();
                    return std::find(s.begin(), s.end(), stage) != s.end();
                }, std::chrono::seconds(30));
            }
            wait_until([this] { return !temporary_files().empty(); }, std::chrono::seconds(5));
            state.cancel_flag().store(true);
        });
    }
    template <class Condition>
    static void wait_until(Condition done, std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<fs::path> temporary_files() {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(game_dir(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".tmp") out.push_back(it->path());
        return out;
    }
    void expect_no_temporary_files() { EXPECT_EQ(temporary_files(), std::vector<fs::path>()); }
};

TEST_F(CancelledInstall, DuringTheClient) {
    game.route(version.client_url).trickle(4096, std::chrono::milliseconds(10));
    // A cancel left over from before is forgotten when the installation starts.
    state.cancel_flag().store(true);
    auto canceller = cancel_when(game.official, "client.jar");
    auto result = install(plain());
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "下载已取消");
    EXPECT_FALSE(fs::exists(game_dir() / "versions/1.20.1/1.20.1.jar"));
    EXPECT_TRUE(fs::exists(game_dir() / "versions/1.20.1/1.20.1.json"));
    expect_no_temporary_files();
    EXPECT_EQ(stages().back(), "下载客户端|10");
}

TEST_F(CancelledInstall, DuringTheAssets) {
    for (const auto& [relative, content] : version.files)
        if (relative.rfind("assets/objects/", 0) == 0)
            game.route(game.origin(Origin::assets) + "/" + relative.substr(15)).trickle(8, std::chrono::milliseconds(30));
    auto err = diagnostics.from_now();
    auto canceller = cancel_when(game.official, "/resources/", "下载资源文件|50");
    auto result = install(plain());
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "下载已取消");
    expect_no_temporary_files();
    auto s = stages();
    EXPECT_EQ(s.back(), "下载资源文件|50");
    EXPECT_NE(err.text().find("下载已取消，终止等待资源下载"), std::string::npos);
}

}  // namespace
}  // namespace orvel::testing

namespace orvel::testing {
namespace {

class ClientFile : public InstallFixture {
protected:
    Result<void> fetch(const SortedJson& document) {
        fs::create_directories(home.game_dir() / "versions/v");
        install::StageContext r{env(), home.game_dir(), home.game_dir() / "versions/v", "v", "v", std::nullopt};
        return install::download_client(r, document);
    }
};

TEST_F(ClientFile, AnAddressOffTheOfficialDomainIsReplacedWhenTheHashIsKnown) {
    const std::string jar = "client bytes";
    const std::string sha1 = digest::sha1_hex(jar);
    std::string official = game.publish(game.origin(Origin::data) + "/v1/objects/" + sha1 + "/client.jar", jar);
    const std::string elsewhere = game.mirrors.url("/somewhere/client.jar");
    auto err = diagnostics.from_now();
    ASSERT_TRUE(fetch({{"downloads", {{"client", {{"url", elsewhere}, {"sha1", sha1}}}}}}));
    EXPECT_EQ(read_file(home.game_dir() / "versions/v/v.jar"), jar);
    EXPECT_EQ(game.route(official).hits(), 1);
    EXPECT_NE(err.text().find("客户端 jar 镜像 URL: " + elsewhere + " → 改用官方 URL: " + official), std::string::npos);
    EXPECT_TRUE(game.mirrors.requests_to("/somewhere/client.jar").empty());

    // Without a hash the given address is used as it stands.
    fs::remove(home.game_dir() / "versions/v/v.jar");
    game.mirrors.serve("/somewhere/client.jar", std::string(2000, 'j'));
    ASSERT_TRUE(fetch({{"downloads", {{"client", {{"url", elsewhere}}}}}}));
    EXPECT_EQ(read_file(home.game_dir() / "versions/v/v.jar"), std::string(2000, 'j'));
    EXPECT_EQ(fetch({{"downloads", SortedJson::object()}}).error().message, "客户端下载 URL 缺失");
}

}  // namespace
}  // namespace orvel::testing
