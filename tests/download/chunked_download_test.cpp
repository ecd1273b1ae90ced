// The generic downloader: ranged pieces, their checks, the single stream, and no partial target.
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "download/chunked_download.h"
#include "download/download_fixture.h"
#include "core/utilities.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using download::download_file;

class ChunkedDownload : public DownloadFixture {
protected:
    std::string pattern(std::size_t size) {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        return out;
    }
    fs::path target() { return home.path() / "dl" / "game.zip"; }
};

TEST_F(ChunkedDownload, TwoRangedChunksMergeInOrder) {
    const std::string body = pattern(2097153);
    game.official.serve("/f/game.zip", body).header("Accept-Ranges", "bytes");
    auto result = download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, target().string());
    EXPECT_EQ(read_file(target()), body);
    EXPECT_FALSE(fs::exists(target().parent_path() / ".orvel_dl_game.zip"));

    std::vector<std::string> ranges;
    for (const auto& r : game.official.requests_to("/f/game.zip")) {
        if (r.method == "GET") ranges.push_back(r.header("Range"));
        EXPECT_EQ(r.header("Referer"), game.official.base_url().substr(0, game.official.base_url().rfind(':')));
    }
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-2097151", "bytes=2097152-2097152"}));

    auto payloads = events.payloads("download-file-progress");
    ASSERT_GE(payloads.size(), 5u);
    EXPECT_EQ(payloads[0]["stage"], "正在获取文件信息...");
    EXPECT_EQ(payloads[1]["stage"], "下载中 (2 块, 2.0 MB 总大小)...");
    std::uint64_t sum = 0;
    for (std::size_t i = 2; i < 4; ++i) sum += payloads[i]["downloaded"].get<std::uint64_t>();
    EXPECT_EQ(sum, body.size());
    EXPECT_EQ(payloads[4]["stage"], "正在合并文件...");
    EXPECT_EQ(payloads.back(), (Json{{"stage", "下载完成"}, {"progress", 100}}));
}

TEST_F(ChunkedDownload, APartialAnswerForAnotherRangeFailsWithoutPartialFiles) {
    const std::string body = pattern(2097153);
    game.official.serve("/f/game.zip", body).header("Accept-Ranges", "bytes");
    // Every chunk request is answered with the first bytes of the file, whatever was asked.
    game.official.on("GET", "/f/game.zip", [&](const HttpRequest& r) {
        HttpResponse out;
        if (r.header("Range") == "bytes=0-2097151") {
            out.status = 206;
            out.body = body.substr(0, 2097152);
            out.headers = {{"Content-Range", "bytes 0-2097151/2097153"}};
        } else {
            out.status = 206;
            out.body = body.substr(0, 1);
            out.headers = {{"Content-Range", "bytes 0-0/2097153"}};
        }
        return out;
    });
    game.official.on("HEAD", "/f/game.zip", [&](const HttpRequest&) {
        HttpResponse out;
        out.body = body;
        out.headers = {{"Accept-Ranges", "bytes"}};
        return out;
    });
    home.write("dl/game.zip", "the previous file");
    auto result = download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "分块下载失败: chunk 1 failed");
    EXPECT_EQ(read_file(target()), "the previous file");
    EXPECT_FALSE(fs::exists(target().parent_path() / ".orvel_dl_game.zip"));
    EXPECT_EQ(fs::directory_iterator(target().parent_path())->path().filename(), "game.zip");
}

TEST_F(ChunkedDownload, AStalledChunkFailsAfterItsTries) {
    const std::string body = pattern(3000);
    game.official.serve("/f/game.zip", body).header("Accept-Ranges", "bytes").stall(std::chrono::seconds(30), 10);
    auto result = download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "分块下载失败: chunk 0 failed");
    EXPECT_FALSE(fs::exists(target()));
}

// Under the speed floor for a whole stall time, a trickle ends as a stall: a piece is tried again, a
// single stream fails with the stall's message.
TEST_F(ChunkedDownload, ATricklingPieceIsTriedAgain) {
    const std::string body = "twelve bytes";
    // The probe and the piece's first request trickle; its second try is served plainly.
    game.official.serve("/f/game.zip", body).header("Accept-Ranges", "bytes").trickle(1, std::chrono::milliseconds(300)).only_first(2);
    auto err = diagnostics.from_now();
    auto result = download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(target()), body);
    EXPECT_NE(err.text().find("分块 0 下载失败: 0 秒无数据"), std::string::npos) << err.text();
}

TEST_F(ChunkedDownload, ATricklingSingleStreamFailsAsAStall) {
    game.official.serve("/f/game.zip", "twelve bytes").ranges(false).trickle(1, std::chrono::milliseconds(300));
    auto result = download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "读取数据失败: 0 秒无数据");
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(ChunkedDownload, HeadNotAllowedFallsBackToOneStream) {
    const std::string body = pattern(1000);
    game.official.serve("/f/game.zip", body);
    game.official.on("HEAD", "/f/game.zip", [](const HttpRequest&) { return HttpResponse::status_only(405); });
    auto err = diagnostics.from_now();
    ASSERT_TRUE(download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string()));
    EXPECT_EQ(read_file(target()), body);
    EXPECT_NE(err.text().find("HEAD 不被支持 (405)，回退到 GET 探测"), std::string::npos);
    auto payloads = events.payloads("download-file-progress");
    EXPECT_EQ(payloads[1], (Json{{"stage", "单线程下载中..."}, {"progress", 5}}));
    std::uint64_t sum = 0;
    for (const auto& p : payloads)
        if (p.contains("downloaded")) sum += p["downloaded"].get<std::uint64_t>();
    EXPECT_EQ(sum, body.size());
    for (std::size_t i = 2; i + 1 < payloads.size(); ++i) EXPECT_LE(payloads[i]["progress"].get<int>(), 95);
    EXPECT_EQ(payloads.back()["stage"], "下载完成");
}

TEST_F(ChunkedDownload, PresentsTheDesktopBrowserAgentOnEveryRequest) {
    game.official.serve("/f/game.zip", pattern(2097153)).header("Accept-Ranges", "bytes");
    ASSERT_TRUE(download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string()));
    const auto requests = game.official.requests_to("/f/game.zip");
    ASSERT_EQ(requests.size(), 3u);  // the probe and two pieces
    for (const auto& r : requests) EXPECT_EQ(r.header("User-Agent"), DESKTOP_BROWSER_AGENT) << r.method << " " << r.header("Range");
}

// Without any length the stream cannot say a percentage: within the first 256 KiB of every MiB each
// piece says how much has arrived, and what it counts since the previous event adds up to that.
TEST_F(ChunkedDownload, SingleStreamWithoutALengthReportsTheBytesSoFar) {
    const std::string body = pattern(5 * 524288);  // 2.5 MiB
    game.official.serve("/f/game.zip", body).ranges(false).chunked();
    game.official.on("HEAD", "/f/game.zip", [](const HttpRequest&) { return HttpResponse::status_only(405); });
    ASSERT_TRUE(download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string()));
    EXPECT_EQ(read_file(target()), body);

    auto payloads = events.payloads("download-file-progress");
    ASSERT_GE(payloads.size(), 4u);
    EXPECT_EQ(payloads[1], (Json{{"stage", "单线程下载中..."}, {"progress", 5}}));
    EXPECT_EQ(payloads.back(), (Json{{"stage", "下载完成"}, {"progress", 100}}));
    std::uint64_t so_far = 0;
    // The transfer hands over at most 16 KiB at a time, so each MiB's window ends with a report in
    // its last 16 KiB.
    std::set<std::uint64_t> windows_reported_to_their_end;
    for (std::size_t i = 2; i + 1 < payloads.size(); ++i) {
        const Json& p = payloads[i];
        so_far += p["downloaded"].get<std::uint64_t>();
        EXPECT_EQ(p, (Json{{"stage", fmt::format("单线程下载中 ({} 已下载)", format_bytes(so_far))}, {"downloaded", p["downloaded"]}}));
        EXPECT_LT(so_far % 1048576, 262144u) << so_far;
        if (so_far % 1048576 >= 262144 - 16384) windows_reported_to_their_end.insert(so_far / 1048576);
    }
    EXPECT_EQ(windows_reported_to_their_end, (std::set<std::uint64_t>{0, 1, 2}));
}

TEST_F(ChunkedDownload, SingleStreamCutShortLeavesNoTarget) {
    game.official.serve("/f/game.zip", pattern(50000)).ranges(false).truncate(2000);
    auto result = download_file(events, diagnostics, timings.install, game.official.url("/f/game.zip"), target().string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message.rfind("读取数据失败: ", 0), 0u) << result.error().message;
    EXPECT_FALSE(fs::exists(target()));
}

TEST(Referer, SchemeAndHostOnly) {
    EXPECT_EQ(download::referer_for("https://user@cdn.example.com:8443/a/b?c"), "https://cdn.example.com");
    EXPECT_EQ(download::referer_for("not an address"), "not an address");
}

}  // namespace
}  // namespace orvel::testing
