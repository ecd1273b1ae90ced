// The single-file download: size and SHA-1 checked while the body streams, a failing file kept
// aside as .jar.bad, an earlier file at the target kept through every failure, and the fallback's
// order and log lines.
#include <algorithm>
#include <functional>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "download/file_download.h"
#include "download/download_fixture.h"
#include "download/mirror_download.h"
#include "platform/digest.h"
#include "support/diagnostics_buffer.h"
#include "platform/text.h"
#include "support/case_name.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using download::download_single_file;

// Runs downloads against a loopback HTTP server and checks the outcome, the error text and the
// names left in the folder. The fixture serves one good body at one route; tests serve that path
// again or add routes to bring in faults. Most put an earlier file at the target first, so that a
// failure which touches it shows. The fallback list is tried over the same target, and the
// parameterised table at the end drives the streaming transfer directly, judging it by its kind
// instead of a full message.
class ModDownload : public ::testing::Test {
protected:
    FakeHttpServer server;
    TempDir dir;
    DiagnosticsBuffer diagnostics;
    // Built from `diagnostics`, so it has to stay declared after it: members are initialised in
    // the order they are declared.
    download::DownloadLog log{diagnostics};
    // 70,003 bytes with a tail unlike the rest, so a copy that lost its end differs in content as
    // well as in length.
    const std::string body = std::string(70000, 'z') + "end";
    // Reads `body` during initialisation, so it must stay below it; moved above, it would hash a
    // string not yet constructed.
    const std::string sha1 = digest::sha1_hex(body);
    std::string url;
    fs::path target;
    void SetUp() override {
        server.serve("/files/mod.jar", body);
        url = server.url("/files/mod.jar");
        // Nothing creates the mods folder here. A test that downloads without writing an earlier
        // file first relies on the download to make it.
        target = dir.path() / "mods" / "mod.jar";
    }
    std::vector<std::string> names_in(const fs::path& folder) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        // A directory iterator gives entries in no specified order, so they are sorted before
        // being compared with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ModDownload, ChecksWhileStreamingAndComparesHashesWithoutCase) {
    std::string upper = sha1;
    // The cast matters because toupper is undefined for negative char values. Digits pass
    // unchanged, so "a9" becomes "A9" and only the case of the hash differs from what was
    // computed.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto got = download_single_file(url, target, {.sha1 = upper, .size = body.size()});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(read_file(target), body);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"mod.jar"});  // no temporary left
    auto request = server.requests_to("/files/mod.jar").at(0);
    // Size and hash describe the file itself, so the request asks for the body without compression
    // and the bytes received can be counted and hashed as they come.
    EXPECT_EQ(request.header("accept-encoding"), "identity");
    EXPECT_EQ(request.header("user-agent"), download::SINGLE_FILE_USER_AGENT);
}

TEST_F(ModDownload, AFileFailingItsCheckIsKeptAsBadAndTheEarlierFileSurvives) {
    // The content differs from the served body, so reading the target tells an untouched file from
    // a replaced one.
    dir.write("mods/mod.jar", "the earlier good file");
    struct Case {
        const char* name;
        std::optional<std::string> sha1;
        std::optional<std::uint64_t> size;
        std::string message;
    };
    const std::string bad = debug_quoted((dir.path() / "mods" / "mod.jar.bad").string());
    // Has the 40 digits of a SHA-1 in hex, so it fails on its value and not on its length.
    const std::string wrong(40, '0');
    // The second hash is the right one plus a digit, 41 in all, which a comparison of only the
    // first 40 would accept. The third case is wrong in both ways, expecting 70,004 bytes where
    // 70,003 arrive, and its message shows that size is reported ahead of the hash.
    std::vector<Case> cases = {
        {"wrong hash", wrong, std::nullopt,
         fmt::format("模组文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}", wrong, sha1, url, bad)},
        {"hash of another length never matches", sha1 + "0", std::nullopt,
         fmt::format("模组文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}", sha1 + "0", sha1, url, bad)},
        {"wrong size and hash: the size is reported", wrong, body.size() + 1,
         fmt::format("模组文件大小不符（预期 {} 字节，实际 {} 字节）[{}]，坏文件保留在 {}", body.size() + 1, body.size(), url, bad)},
    };
    // The cases share one target, so from the second on a mod.jar.bad is already there. It must be
    // replaced and not numbered or added to, which is why the folder holds two names every time.
    for (const auto& c : cases) {
        auto got = download_single_file(url, target, {.sha1 = c.sha1, .size = c.size});
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.message) << c.name;
        EXPECT_EQ(read_file(target.parent_path() / "mod.jar.bad"), body) << c.name;
        EXPECT_EQ(read_file(target), "the earlier good file") << c.name;
        EXPECT_EQ(names_in(target.parent_path()), (std::vector<std::string>{"mod.jar", "mod.jar.bad"})) << c.name;
    }
    // A later good download replaces the file and clears the bad copy; a .zip target's bad copy is
    // named .jar.bad too.
    ASSERT_TRUE(download_single_file(url, target, {.sha1 = sha1, .size = body.size()}));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"mod.jar"});
    // The last extension is replaced, not extended: pack.zip gives pack.jar.bad and not
    // pack.zip.jar.bad. A name without an extension simply gains the ending.
    EXPECT_EQ(download::bad_file_path(dir.path() / "pack.zip"), dir.path() / "pack.jar.bad");
    EXPECT_EQ(download::bad_file_path(dir.path() / "plain"), dir.path() / "plain.jar.bad");
}

TEST_F(ModDownload, TransferFailuresNameTheAddressAndLeaveNothingBehind) {
    dir.write("mods/mod.jar", "the earlier good file");
    server.serve("/files/missing.jar", "x").fail_with(404);
    auto missing = download_single_file(server.url("/files/missing.jar"), dir.path() / "other" / "x.jar");
    EXPECT_EQ(missing.error().message, fmt::format("下载模组文件失败 [{}]: HTTP 404 Not Found", server.url("/files/missing.jar")));
    EXPECT_FALSE(fs::exists(dir.path() / "other"));  // nothing written before the status is known

    // Serving the same path again puts the faulty route in place of the good one from SetUp, so
    // `url` still applies.
    server.serve("/files/mod.jar", body).truncate(1000);
    auto cut = download_single_file(url, target, {.sha1 = sha1});
    ASSERT_FALSE(cut);
    // The wording tells the phases apart: 数据 for a body that breaks off, 文件 for a request that
    // fails before one arrives. Searching backwards from position 0 can match only at the start,
    // so this tests the prefix and leaves the client's own words open.
    EXPECT_EQ(cut.error().message.rfind(fmt::format("下载模组数据失败 [{}]: ", url), 0), 0u) << cut.error().message;
    EXPECT_EQ(read_file(target), "the earlier good file");
    // There is no mod.jar.bad here: a body cut short is dropped, and only one that arrived whole
    // and failed its check is kept aside.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"mod.jar"});

    // Port 1 on loopback is used as an address where nothing listens, so the connection is refused
    // without leaving the machine.
    auto refused = download_single_file("http://127.0.0.1:1/x.jar", target);
    EXPECT_EQ(refused.error().message.rfind("下载模组文件失败 [http://127.0.0.1:1/x.jar]: ", 0), 0u) << refused.error().message;
}

// The content library's downloads name a mod file; a loader's library and the room tool's archive
// are plain files, and their failures say so with the same words otherwise.
TEST_F(ModDownload, EachSubjectNamesItsOwnKindOfFile) {
    using download::FileSubject;
    server.serve("/files/missing.jar", "x").fail_with(404);
    const std::string missing = server.url("/files/missing.jar");
    const std::string refused = "http://127.0.0.1:1/x.jar";
    const std::string wrong(40, '0');
    const std::string bad = debug_quoted((dir.path() / "mods" / "mod.jar.bad").string());
    struct Case {
        const char* name;
        FileSubject subject;
        std::string url;
        std::optional<std::string> sha1;
        std::string message;
        // Has a default so that the cases with an exact message can leave it out; only the two
        // unreachable ones set it.
        bool client_words = false;  // the message only begins so, the client's own words follow
    };
    // The cases come in pairs that differ in the subject alone. A plain file drops 模组 from the
    // text and keeps everything else, including the .jar.bad name of the copy set aside.
    const std::vector<Case> cases = {
        {"mod file not found", FileSubject::mod_file, missing, std::nullopt,
         fmt::format("下载模组文件失败 [{}]: HTTP 404 Not Found", missing)},
        {"plain file not found", FileSubject::plain_file, missing, std::nullopt,
         fmt::format("下载文件失败 [{}]: HTTP 404 Not Found", missing)},
        {"mod file with another SHA-1", FileSubject::mod_file, url, wrong,
         fmt::format("模组文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}", wrong, sha1, url, bad)},
        {"plain file with another SHA-1", FileSubject::plain_file, url, wrong,
         fmt::format("文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}", wrong, sha1, url, bad)},
        {"mod file unreachable", FileSubject::mod_file, refused, std::nullopt, "下载模组文件失败 [" + refused + "]: Couldn't connect", true},
        {"plain file unreachable", FileSubject::plain_file, refused, std::nullopt, "下载文件失败 [" + refused + "]: Couldn't connect", true},
    };
    for (const auto& c : cases) {
        auto got = download_single_file(c.url, target, {.sha1 = c.sha1, .subject = c.subject});
        ASSERT_FALSE(got) << c.name;
        if (c.client_words)
            EXPECT_EQ(got.error().message.rfind(c.message, 0), 0u) << c.name << ": " << got.error().message;
        else
            EXPECT_EQ(got.error().message, c.message) << c.name;
    }
    // The fallback's own failure names the subject too.
    EXPECT_EQ(download::download_with_fallback({}, target, {.subject = FileSubject::plain_file}, log).error().message,
              "下载文件失败: 没有可用的下载地址");
}

TEST_F(ModDownload, StalledBodiesFailOnlyWhenALimitIsGiven) {
    // The 1500 ms stall is five times the 300 ms limit of the first call, so the limit runs out
    // well before the body resumes. The second call meets the same route without a limit of its
    // own and must get the whole body.
    server.serve("/files/mod.jar", body).stall(std::chrono::milliseconds(1500), 100);
    auto stalled = download_single_file(url, target, {.sha1 = sha1, .no_data_limit = std::chrono::milliseconds(300)});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().message.rfind(fmt::format("下载模组数据失败 [{}]: ", url), 0), 0u) << stalled.error().message;
    EXPECT_FALSE(fs::exists(target));
    // Without a limit a slow body is waited for.
    EXPECT_TRUE(download_single_file(url, target, {.sha1 = sha1}));
    EXPECT_EQ(read_file(target), body);
}

// A byte now and then never lets a no-data limit fire: a body under the installation's speed floor
// for a whole window ends as a stall, the window being the caller's no-data limit or else the
// timings' file limit, on every road to the download. A slow body above the floor is waited for.
TEST_F(ModDownload, ATrickleUnderTheSpeedFloorEndsAsAStall) {
    dir.write("mods/mod.jar", "the earlier good file");
    // One byte every 100 ms is about 10 bytes a second, and the 40 bytes would take about four
    // seconds. Each gap is far shorter than the 400 ms window, so only a check on speed can end
    // it.
    server.serve("/files/drip.jar", std::string(40, 'd')).trickle(1, std::chrono::milliseconds(100));
    // 50 bytes every 50 ms make 1000 a second, and 500 bytes take about half a second, which is
    // longer than one 400 ms window. The floor is therefore put to the test before the body ends.
    server.serve("/files/slow.jar", std::string(500, 's')).trickle(50, std::chrono::milliseconds(50));
    const std::string drip = server.url("/files/drip.jar");
    // Starts from the production values so that the speed floor is the real one, the 1024 bytes a
    // second quoted in the expected message. Only durations are shortened.
    InstallTimings timings = production_timings().install;
    timings.file_idle = std::chrono::milliseconds(400);
    timings.fallback_pause = std::chrono::milliseconds(10);
    const std::string stalled = fmt::format("下载模组数据失败 [{}]: 0.4 秒内速度低于 1024 字节/秒", drip);
    struct Case {
        const char* name;
        std::function<Result<void>()> download;
    };
    const std::vector<Case> cases = {
        {"within the timings' file limit",
         [&] { return download_single_file(drip, target, {.timings = timings}); }},
        {"within the caller's no-data limit",
         [&] { return download_single_file(drip, target, {.no_data_limit = std::chrono::milliseconds(400)}); }},
        {"through the fallback",
         [&] { return download::download_with_fallback({drip}, target, {.timings = timings}, log); }},
    };
    // All three roads must give the identical text: the 0.4 seconds come from 400 ms, whether
    // passed as the file limit or as the no-data limit.
    for (const auto& c : cases) {
        auto got = c.download();
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, stalled) << c.name;
        EXPECT_EQ(read_file(target), "the earlier good file") << c.name;
        EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"mod.jar"}) << c.name;
    }

    // At about 1000 bytes a second the slow body would fall just under the 1024 floor, so this
    // copy lowers it and keeps the same window.
    InstallTimings low_floor = timings;
    low_floor.stall_floor = 100;  // bytes a second; the slow body brings about a thousand
    auto slow = download_single_file(server.url("/files/slow.jar"), target, {.timings = low_floor});
    ASSERT_TRUE(slow) << slow.error().message;
    EXPECT_EQ(read_file(target), std::string(500, 's'));
}

TEST_F(ModDownload, FallbackTriesEachAddressInOrderAndLogsEveryStep) {
    // Three different statuses, so the error returned at the end shows which address it came from:
    // it is the last one's, 503.
    server.serve("/a.jar", "").fail_with(500);
    server.serve("/b.jar", "").fail_with(404);
    server.serve("/c.jar", "").fail_with(503);
    const std::vector<std::string> urls{server.url("/a.jar"), server.url("/b.jar"), server.url("/c.jar")};
    // Marks the place in the diagnostics from which text is read back, so that only lines of this
    // run are compared.
    auto err = diagnostics.from_now();
    InstallTimings timings = short_timings().install;
    timings.file_idle = std::chrono::seconds(2);
    timings.retry_pause = std::chrono::milliseconds(10);
    timings.fallback_pause = std::chrono::milliseconds(10);
    auto got = download::download_with_fallback(urls, target, {.timings = timings}, log);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, fmt::format("下载模组文件失败 [{}]: HTTP 503 Service Unavailable", urls[2]));
    std::vector<std::string> lines;
    std::istringstream in(err.text());
    // Keeps only the download lines and cuts their stamp: "[下载 12s] text" becomes "text", the 3
    // being the length of "s] ". The seconds vary from run to run and could not be compared.
    for (std::string line; std::getline(in, line);)
        if (auto at = line.find("s] "); line.rfind("[下载 ", 0) == 0 && at != std::string::npos) lines.push_back(line.substr(at + 3));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "模组下载尝试 1/3: " + urls[0], "模组下载源失败: 下载模组文件失败 [" + urls[0] + "]: HTTP 500 Internal Server Error",
                         "模组下载尝试 2/3: " + urls[1], "模组下载源失败: 下载模组文件失败 [" + urls[1] + "]: HTTP 404 Not Found",
                         "模组下载尝试 3/3: " + urls[2], "模组下载源失败: " + got.error().message}));

    // The first good address ends the search.
    ASSERT_TRUE(download::download_with_fallback({urls[0], url, urls[2]}, target, {.sha1 = sha1, .timings = timings}, log));
    EXPECT_EQ(read_file(target), body);
    // The single request is the one from the failed run above; a second would mean the search went
    // on past the good address.
    EXPECT_EQ(server.requests_to("/c.jar").size(), 1u);
    EXPECT_EQ(download::download_with_fallback({}, target, {.timings = timings}, log).error().message,
              "下载模组文件失败: 没有可用的下载地址");
}

// The one transfer every download streams through, over the loopback fake: each fault ends as its
// kind, and none leaves the target or a temporary behind.
struct TransferCase {
    const char* name;
    // Null leaves the route healthy, so the whole body is served as it is.
    std::function<void(RouteHandle&)> fault;
    // Changes the request after its common fields are set, so it can override them. It is given
    // the folder because a case may need to place something there first.
    std::function<void(download::FileRequest&, const fs::path& folder)> ask;
    download::FileTransfer::Kind kind;
    // Left empty where the kind alone is judged: an empty text is found at position 0 of any
    // string, so the check passes.
    std::string error;  // a text the outcome's error holds
};

class TransferFaults : public ::testing::TestWithParam<TransferCase> {};

TEST_P(TransferFaults, EndAsTheirKindAndLeaveNothing) {
    const auto& c = GetParam();
    FakeHttpServer server;
    TempDir dir;
    const std::string body = std::string(70000, 'z') + "end";
    auto route = server.serve("/files/mod.jar", body);
    // The test is needed because calling an empty std::function throws.
    if (c.fault) c.fault(route);
    const http::Client client({.user_agent = download::SINGLE_FILE_USER_AGENT});

    download::FileRequest request;
    request.request.url = server.url("/files/mod.jar");
    request.limits = {.idle = std::chrono::milliseconds(300)};
    request.target = dir.path() / "mod.jar";
    request.check_announced_size = true;
    if (c.ask) c.ask(request, dir.path());
    {
        // The outcome lives only in this inner block because it can hold the file being written.
        // The folder is listed after it is destroyed, so the listing shows what remains once the
        // transfer has let go of everything.
        auto got = download::stream_to_file(client, std::move(request));
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
        if (c.kind == download::FileTransfer::Kind::status) {
            EXPECT_EQ(got.status, 404);
        }
        // The hash reported is the one computed from the full body, not the expected zeros, so a
        // caller can quote both in its message.
        if (c.kind == download::FileTransfer::Kind::wrong_sha1) {
            EXPECT_EQ(got.file->sha1(), digest::sha1_hex(body));
        }
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    if (c.kind == download::FileTransfer::Kind::done) {
        EXPECT_EQ(left, std::vector<std::string>{"mod.jar"});
        EXPECT_EQ(read_file(dir.path() / "mod.jar"), body);
    } else {
        // The streamed part is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

using Kind = download::FileTransfer::Kind;

// Test names may hold only letters, digits and underscores and must be unique within the suite, so
// names such as "not found" go through sanitize, and a new case needs a name that stays distinct
// afterwards.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferFaults,
    ::testing::Values(
        TransferCase{"whole", nullptr, nullptr, Kind::done, ""},
        TransferCase{"not found", [](RouteHandle& r) { r.fail_with(404); }, nullptr, Kind::status, ""},
        TransferCase{"truncated", [](RouteHandle& r) { r.truncate(1000); }, nullptr, Kind::body_error, ""},
        TransferCase{"wrong SHA-1", nullptr,
                     [](download::FileRequest& q, const fs::path&) { q.checks.sha1 = std::string(40, '0'); },
                     Kind::wrong_sha1, ""},
        TransferCase{"stalled", [](RouteHandle& r) { r.stall(std::chrono::milliseconds(1500), 100); }, nullptr,
                     Kind::stalled, ""},
        // The temporary on a device that is always full: every write fails as a full disk does.
        TransferCase{"no space", nullptr,
                     [](download::FileRequest& q, const fs::path& folder) {
                         // Opening the temporary follows the link, so its writes reach the device
                         // and fail. The link itself lies in the folder listed afterwards, so this
                         // case also requires the transfer to remove it.
                         fs::create_symlink("/dev/full", folder / "mod.jar.part");
                         q.file_options.temp_path = folder / "mod.jar.part";
                     },
                     Kind::write_error, "No space left on device"}),
    [](const auto& info) { return sanitize(info.param.name); });

}  // namespace
}  // namespace orvel::testing
