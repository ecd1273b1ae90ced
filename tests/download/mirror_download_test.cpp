// One file through the official address and its mirrors: order, retries, checks, and what is left
// on disk when it fails.
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "download/mirror_download.h"
#include "download/download_fixture.h"
#include "platform/digest.h"
#include "support/case_name.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using download::download_with_mirrors;
using download::MirrorJob;
using digest::sha1_hex;

class MirrorDownload : public DownloadFixture {
protected:
    const std::string body = std::string(5000, 'q') + "end";
    std::string url;
    fs::path dest;

    void SetUp() override {
        url = game.publish(game.origin(Origin::assets) + "/ab/abcdef", body);
        dest = home.path() / "out" / "abcdef";
    }
    MirrorJob job(bool with_sha1 = true) {
        MirrorJob j;
        j.url = url;
        j.destination = dest;
        if (with_sha1) j.sha1 = sha1_hex(body);
        return j;
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        std::error_code ec;
        if (fs::exists(dest.parent_path()))
            for (const auto& e : fs::directory_iterator(dest.parent_path(), ec)) out.push_back(e.path().filename().string());
        return out;
    }
    bool partial_file_written() {
        std::error_code ec;
        if (!fs::exists(dest.parent_path(), ec)) return false;
        for (const auto& e : fs::directory_iterator(dest.parent_path(), ec))
            if (e.is_regular_file(ec) && e.file_size(ec) > 0) return true;
        return false;
    }
};

TEST_F(MirrorDownload, OfficialNotFoundSkipsItsSecondTryAndTakesTheFirstMirror) {
    game.route(url).fail_with(404);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), job()));
    EXPECT_EQ(read_file(dest), body);
    EXPECT_EQ(game.route(url).hits(), 1);
    EXPECT_EQ(game.route(game.mirror_url(1, url)).hits(), 1);
    EXPECT_EQ(game.route(game.mirror_url(2, url)).hits(), 0);
    EXPECT_NE(err.text().find("原始源 HTTP 错误 (1): 404 Not Found - " + url), std::string::npos);
    EXPECT_NE(err.text().find("源 " + url + " 失败，切换下一个"), std::string::npos);
}

TEST_F(MirrorDownload, EachSourceGetsTwoTriesInOrder) {
    game.route(url).fail_with(500);
    game.route(game.mirror_url(1, url)).fail_with(503);
    ASSERT_TRUE(download_with_mirrors(env(), job()));
    std::vector<std::string> expected = {url, url, game.mirror_url(1, url), game.mirror_url(1, url), game.mirror_url(2, url)};
    EXPECT_EQ(urls_seen(), expected);
}

TEST_F(MirrorDownload, TruncatedBodyIsRetriedFromTheFirstByte) {
    game.route(url).truncate(1000).only_first(1);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), job(false)));
    EXPECT_EQ(read_file(dest), body);
    EXPECT_EQ(game.route(url).hits(), 2);
    // The client may see the cut itself (a read error) or hand over a short body (the length check).
    bool reported = err.text().find("文件不完整: 期望 5003 字节, 实际 1000 字节 (" + url + ")") != std::string::npos ||
                    err.text().find("(已下载 1000 / 5003 字节, 源 " + url + ")") != std::string::npos;
    EXPECT_TRUE(reported) << err.text();
    for (const auto& r : game.official.requests()) EXPECT_FALSE(r.has_header("Range"));
}

TEST_F(MirrorDownload, WrongBytesEverywhereFailsAndLeavesNothing) {
    for (const auto& u : {url, game.mirror_url(1, url), game.mirror_url(2, url)}) game.route(u).wrong_bytes();
    // A present but damaged copy is removed first.
    home.write(fs::relative(dest, home.path()), "damaged");
    auto err = diagnostics.from_now();
    auto result = download_with_mirrors(env(), job());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message.rfind("所有源均无法下载: " + url + "：SHA1 校验失败: 期望 " + sha1_hex(body) + " 实际 ", 0), 0u)
        << result.error().message;
    EXPECT_TRUE(leftovers().empty());
    EXPECT_NE(err.text().find("SHA1 校验失败: 期望 " + sha1_hex(body)), std::string::npos);
    EXPECT_EQ(urls_seen().size(), 6u);
}

TEST_F(MirrorDownload, StalledBodyFailsTheTryAndTheNextOneSucceeds) {
    game.route(url).stall(std::chrono::seconds(20), 100).only_first(1);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), job()));
    EXPECT_EQ(read_file(dest), body);
    EXPECT_NE(err.text().find("下载超时: 0 秒无数据"), std::string::npos) << err.text();
}

// A byte now and then never leaves the no-data limit a whole stall time, yet the transfer would take
// for ever: under the speed floor for a stall time it ends as a stall does, and the next try runs.
TEST_F(MirrorDownload, ATricklingBodyEndsAsAStallAndTheNextTrySucceeds) {
    const std::string small = "twelve bytes";
    const std::string slow = game.publish(game.origin(Origin::assets) + "/tr/trickle", small);
    game.route(slow).trickle(1, std::chrono::milliseconds(300)).only_first(1);
    MirrorJob j = job();
    j.url = slow;
    j.sha1 = sha1_hex(small);
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), j));
    EXPECT_EQ(read_file(dest), small);
    EXPECT_NE(err.text().find("下载超时: 0 秒无数据"), std::string::npos) << err.text();
    EXPECT_EQ(game.route(slow).hits(), 2);
}

TEST_F(MirrorDownload, ASourceThatNeverAnswersIsGivenUpAtTheHeadLimit) {
    timings.install.file_head = std::chrono::milliseconds(300);
    game.route(url).delay(std::chrono::seconds(20));
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), job()));
    EXPECT_EQ(read_file(dest), body);
    EXPECT_NE(err.text().find("原始源请求超时 (0s): " + url), std::string::npos) << err.text();
    EXPECT_EQ(game.route(game.mirror_url(1, url)).hits(), 1);
}

TEST_F(MirrorDownload, AnUnreachableSourceNamesItsAddressBeforeTheCause) {
    // Port 1 on loopback refuses the connection; the address is on no official host, so it is the
    // only candidate and gets its two tries.
    const std::string unreachable = "http://127.0.0.1:1/none/file.bin";
    MirrorJob j = job();
    j.url = unreachable;
    auto err = diagnostics.from_now();
    auto result = download_with_mirrors(env(), j);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message.rfind("所有源均无法下载: " + unreachable + "：Couldn't connect to server", 0), 0u)
        << result.error().message;
    const std::string text = err.text();
    const std::string line = "原始源请求失败 (" + unreachable + "): ";
    auto first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + line.size()), std::string::npos) << text;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(MirrorDownload, PresentFilesAreKeptByTheirChecks) {
    // Right SHA-1: no request at all.
    home.write(fs::relative(dest, home.path()), body);
    ASSERT_TRUE(download_with_mirrors(env(), job()));
    EXPECT_EQ(game.official.request_count() + game.mirrors.request_count(), 0u);

    // No SHA-1: more than 1024 bytes is kept, 1024 bytes is fetched again.
    home.write(fs::relative(dest, home.path()), std::string(1025, 'k'));
    ASSERT_TRUE(download_with_mirrors(env(), job(false)));
    EXPECT_EQ(read_file(dest), std::string(1025, 'k'));
    home.write(fs::relative(dest, home.path()), std::string(1024, 'k'));
    ASSERT_TRUE(download_with_mirrors(env(), job(false)));
    EXPECT_EQ(read_file(dest), body);
}

TEST_F(MirrorDownload, CancelWhileStreamingRemovesTheTemporaryFileAndStops) {
    // Slow enough (about 2.5 s for the body) that the cancel always lands mid-stream, however late
    // the canceller gets to run.
    game.route(url).trickle(100, std::chrono::milliseconds(50));
    std::thread canceller([&] {
        // Cancel once part of the body is on disk, so there is a temporary file to clean up.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!partial_file_written() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.cancel_flag().store(true);
    });
    auto err = diagnostics.from_now();
    auto result = download_with_mirrors(env(), job());
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "下载已取消");
    EXPECT_NE(err.text().find("下载被取消"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(urls_seen().size(), 1u);
}

TEST_F(MirrorDownload, ClientProgressMapsOntoItsRange) {
    MirrorJob j = job();
    j.progress = download::ProgressSpan{"下载客户端", 10.0, 19.0};
    ASSERT_TRUE(download_with_mirrors(env(), j));
    auto payloads = events.payloads("download-progress");
    ASSERT_FALSE(payloads.empty());
    for (const auto& p : payloads) {
        EXPECT_EQ(p["stage"], "下载客户端");
        EXPECT_GE(p["progress"].get<int>(), 10);
        EXPECT_LE(p["progress"].get<int>(), 19);
        EXPECT_EQ(p["total"], body.size());
    }
    EXPECT_EQ(payloads.back()["progress"], 19);
    EXPECT_EQ(payloads.back()["downloaded"], body.size());
}

TEST_F(MirrorDownload, CoordinateLibrariesAreCheckedAgainstThePublishedSha1) {
    std::string lib = game.publish(game.origin(Origin::fabric_maven) + "/g/a/1/a-1.jar", body);
    MirrorJob j;
    j.url = lib;
    j.destination = home.path() / "lib" / "a-1.jar";
    j.sha1_from_repository = true;

    // The official repository publishes a wrong checksum, the mirror the right one.
    game.publish(lib + ".sha1", std::string(40, '0'));
    game.official.serve(game.origin(Origin::fabric_maven).substr(game.official.base_url().size()) + "/g/a/1/a-1.jar.sha1",
                        std::string(40, '0'));
    game.mirrors.serve(game.mirror_url(1, lib + ".sha1").substr(game.mirrors.base_url().size()), sha1_hex(body) + "  a-1.jar\n");
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), j));
    EXPECT_EQ(read_file(j.destination), body);
    EXPECT_NE(err.text().find("SHA1 校验失败"), std::string::npos);

    // Without any published checksum the file is used, and standard error says so.
    fs::remove(j.destination);
    std::string other = game.publish(game.origin(Origin::fabric_maven) + "/g/b/1/b-1.jar", body);
    j.url = other;
    j.destination = home.path() / "lib" / "b-1.jar";
    auto err2 = diagnostics.from_now();
    ASSERT_TRUE(download_with_mirrors(env(), j));
    EXPECT_NE(err2.text().find("仓库未发布校验值，文件未经校验: " + other), std::string::npos);
}

// What the player reads when no source delivered: the official address's cause, which a mirror that
// merely lacks the file (404) never hides; a mirror's cause only where the official address made no
// try; no cause where no source was tried at all.
struct CauseCase {
    const char* name;
    // Breaks the sources for the job (the official url `url`, published with `body`).
    std::function<void(FakeGameServices& game, const std::string& url, MirrorJob& job, Timings& timings)> arrange;
    std::string cause;         // after "所有源均无法下载: <url>："; empty: the message names no cause
    bool client_words = false;  // the cause only begins so, the client's own words follow
};

class MirrorCause : public MirrorDownload, public ::testing::WithParamInterface<CauseCase> {};

void mirrors_lack(FakeGameServices& game, const std::string& url) {
    for (int mirror = 1; mirror <= 2; ++mirror) game.route(game.mirror_url(mirror, url)).fail_with(404);
}

// The checksum a repository publishes beside the file: the official source answers `official`, each
// mirror `mirror` (404: none published, another status: the source cannot say).
void checksums_answer(FakeGameServices& game, const std::string& url, int official, int mirror) {
    game.publish(url + ".sha1", sha1_hex(""));
    game.route(url + ".sha1").fail_with(official);
    for (int number = 1; number <= 2; ++number) game.route(game.mirror_url(number, url + ".sha1")).fail_with(mirror);
}

TEST_P(MirrorCause, TheMessageNamesTheCauseThePlayerCanActOn) {
    const auto& c = GetParam();
    MirrorJob j = job();
    c.arrange(game, url, j, timings);
    auto result = download_with_mirrors(env(), j);
    ASSERT_FALSE(result);
    const std::string expected = c.cause.empty() ? "所有源均无法下载: " + url : "所有源均无法下载: " + url + "：" + c.cause;
    if (c.client_words)
        EXPECT_EQ(result.error().message.rfind(expected, 0), 0u) << result.error().message;
    else
        EXPECT_EQ(result.error().message, expected);
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MirrorCause,
    ::testing::Values(
        // The official server is gone (a refused connection), the mirrors lack the file.
        CauseCase{"official unreachable",
                  [](FakeGameServices& game, const std::string& url, MirrorJob&, Timings&) {
                      mirrors_lack(game, url);
                      game.official.stop();
                  },
                  "Couldn't connect to server", true},
        CauseCase{"not found everywhere",
                  [](FakeGameServices& game, const std::string& url, MirrorJob&, Timings&) {
                      game.route(url).fail_with(404);
                      mirrors_lack(game, url);
                  },
                  "HTTP 404 Not Found"},
        CauseCase{"official server error",
                  [](FakeGameServices& game, const std::string& url, MirrorJob&, Timings&) {
                      game.route(url).fail_with(503);
                      mirrors_lack(game, url);
                  },
                  "HTTP 503 Service Unavailable"},
        // A mirror's own failure is no more the player's cause than its 404.
        CauseCase{"official server error, a mirror failing too",
                  [](FakeGameServices& game, const std::string& url, MirrorJob&, Timings&) {
                      game.route(url).fail_with(502);
                      game.route(game.mirror_url(1, url)).fail_with(500);
                      game.route(game.mirror_url(2, url)).fail_with(404);
                  },
                  "HTTP 502 Bad Gateway"},
        CauseCase{"official never answers",
                  [](FakeGameServices& game, const std::string& url, MirrorJob&, Timings& timings) {
                      timings.install.file_head = std::chrono::milliseconds(300);
                      game.route(url).delay(std::chrono::seconds(20));
                      mirrors_lack(game, url);
                  },
                  "请求超时"},
        CauseCase{"official sends other bytes",
                  [](FakeGameServices& game, const std::string& url, MirrorJob&, Timings&) {
                      game.route(url).serve_instead("other bytes");
                      mirrors_lack(game, url);
                  },
                  "SHA1 校验失败: 期望 " + sha1_hex(std::string(5000, 'q') + "end") + " 实际 " + sha1_hex("other bytes")},
        // The official repository cannot say what the file should hold, so the file is not fetched
        // there; the first mirror's failure is the cause, the second mirror's 404 not.
        CauseCase{"official made no try",
                  [](FakeGameServices& game, const std::string& url, MirrorJob& job, Timings&) {
                      job.sha1.reset();
                      job.sha1_from_repository = true;
                      checksums_answer(game, url, 500, 404);
                      game.route(game.mirror_url(1, url)).fail_with(503);
                      game.route(game.mirror_url(2, url)).fail_with(404);
                  },
                  "HTTP 503 Service Unavailable"},
        CauseCase{"no source made a try",
                  [](FakeGameServices& game, const std::string& url, MirrorJob& job, Timings&) {
                      job.sha1.reset();
                      job.sha1_from_repository = true;
                      checksums_answer(game, url, 500, 500);
                  },
                  ""}),
    [](const auto& info) { return sanitize(info.param.name); });

}  // namespace
}  // namespace orvel::testing
