// The loopback server every subsystem's tests stand on: its ranges, faults and recording have to be
// right, or a downloader test passes against a server that does not behave like a real one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/http.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

const std::string BODY = "0123456789abcdefghij";  // 20 bytes

http::Response fetch(const FakeHttpServer& server, const std::string& path, http::Headers headers = {}) {
    http::Client client;
    auto response = client.get(server.url(path), headers);
    EXPECT_TRUE(response) << path << ": " << (response ? "" : response.error().message);
    return response ? *response : http::Response{};
}

struct RangeCase {
    const char* name;
    std::string range;
    long status;
    std::string body;
    std::string content_range;
};

class FakeServerRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FakeServerRanges, SingleRangesAnswerAsARealServerDoes) {
    const auto& c = GetParam();
    FakeHttpServer server;
    server.serve("/file", BODY);
    auto response = fetch(server, "/file", {{"Range", c.range}});
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.header("Content-Range"), c.content_range);
    EXPECT_EQ(response.header("Accept-Ranges"), "bytes");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FakeServerRanges,
    ::testing::Values(RangeCase{"closed", "bytes=2-5", 206, "2345", "bytes 2-5/20"},
                      RangeCase{"open_end", "bytes=15-", 206, "fghij", "bytes 15-19/20"},
                      RangeCase{"end_past_length", "bytes=18-99", 206, "ij", "bytes 18-19/20"},
                      RangeCase{"suffix", "bytes=-3", 206, "hij", "bytes 17-19/20"},
                      RangeCase{"start_past_end", "bytes=20-", 416, "", "bytes */20"},
                      RangeCase{"multi_range_gets_all", "bytes=0-1,4-5", 200, BODY, ""},
                      RangeCase{"not_bytes_gets_all", "items=0-1", 200, BODY, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakeServer, RangesCanBeSwitchedOffAndApplyToWrongBytesConsistently) {
    FakeHttpServer server;
    server.serve("/plain", BODY).ranges(false);
    auto whole = fetch(server, "/plain", {{"Range", "bytes=0-3"}});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, BODY);

    server.serve("/corrupt", BODY).wrong_bytes();
    auto all = fetch(server, "/corrupt");
    ASSERT_EQ(all.body.size(), BODY.size());
    for (std::size_t i = 0; i < BODY.size(); ++i) EXPECT_NE(all.body[i], BODY[i]) << i;
    EXPECT_EQ(fetch(server, "/corrupt", {{"Range", "bytes=4-7"}}).body, all.body.substr(4, 4));
}

TEST(FakeServer, FaultsForTheNextRequestsOnlyThenThePlainResponse) {
    FakeHttpServer server;
    auto route = server.serve("/flaky", BODY);
    route.fail_first(2, 503);
    EXPECT_EQ(fetch(server, "/flaky").status, 503);
    EXPECT_EQ(fetch(server, "/flaky").status, 503);
    EXPECT_EQ(fetch(server, "/flaky").body, BODY);

    route.serve_instead("other").only_first(1);
    EXPECT_EQ(fetch(server, "/flaky").body, "other");
    EXPECT_EQ(fetch(server, "/flaky").body, BODY);

    route.fail_with(404);
    EXPECT_EQ(fetch(server, "/flaky").status, 404);
    route.clear_faults();
    EXPECT_EQ(fetch(server, "/flaky").body, BODY);
    EXPECT_EQ(route.hits(), 7);

    server.serve("/moved", BODY).redirect(server.url("/flaky"), 301);
    auto moved = fetch(server, "/moved");
    EXPECT_EQ(moved.body, BODY);
    EXPECT_EQ(moved.effective_url, server.url("/flaky"));
}

TEST(FakeServer, RoutesByMethodExactPathPrefixAndQuery) {
    FakeHttpServer server;
    server.on_prefix("GET", "/maven/", [](const HttpRequest& r) { return HttpResponse::text("short " + r.path); });
    server.on_prefix("GET", "/maven/net/", [](const HttpRequest& r) { return HttpResponse::text("long " + r.path); });
    server.on("GET", "/maven/exact", [](const HttpRequest&) { return HttpResponse::text("exact"); });
    server.on("GET", "/search?q=a", [](const HttpRequest&) { return HttpResponse::text("query a"); });
    server.on("*", "/any", [](const HttpRequest& r) { return HttpResponse::text(r.method); });
    server.on("POST", "/only-post", [](const HttpRequest&) { return HttpResponse::text("posted"); });

    EXPECT_EQ(fetch(server, "/maven/a/b.jar").body, "short /maven/a/b.jar");
    EXPECT_EQ(fetch(server, "/maven/net/x.pom").body, "long /maven/net/x.pom");
    EXPECT_EQ(fetch(server, "/maven/exact?x=1").body, "exact");
    EXPECT_EQ(fetch(server, "/search?q=a").body, "query a");
    EXPECT_EQ(fetch(server, "/search?q=b").status, 404);
    EXPECT_EQ(fetch(server, "/only-post").status, 404);
    http::Client client;
    auto deleted = client.send({.method = "DELETE", .url = server.url("/any")});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->body, "DELETE");

    server.serve("/maven/exact", "replaced");
    EXPECT_EQ(fetch(server, "/maven/exact").body, "replaced");
    server.remove("GET", "/maven/exact");
    EXPECT_EQ(fetch(server, "/maven/exact").body, "short /maven/exact");
}

TEST(FakeServer, RecordsEveryRequestWithQueryHeadersAndBody) {
    FakeHttpServer server;
    server.on("PUT", "/upload", [](const HttpRequest&) { return HttpResponse::status_only(204); });
    http::Client client;
    ASSERT_TRUE(client.send({.method = "PUT", .url = server.url("/upload?part=2"),
                             .headers = {{"X-Token", "abc"}}, .body = "payload"}));
    ASSERT_TRUE(client.get(server.url("/missing")));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/upload?part=2");
    EXPECT_EQ(requests[0].path, "/upload");
    EXPECT_EQ(requests[0].query, "part=2");
    EXPECT_EQ(requests[0].header("x-token"), "abc");
    EXPECT_EQ(requests[0].body, "payload");
    EXPECT_EQ(requests[1].path, "/missing");
    EXPECT_EQ(server.requests_to("/upload").size(), 1u);
    server.clear_requests();
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(FakeServer, ServesAFolderTreeAndNothingOutsideIt) {
    TempDir dir;
    dir.write("site/objects/ab/abcdef", "asset bytes");
    dir.write("site/index.json", "{}");
    dir.write("secret.txt", "outside");
    std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "site" / "link.txt");
    FakeHttpServer server;
    server.serve_folder("/files/", dir.path() / "site");

    auto object = fetch(server, "/files/objects/ab/abcdef", {{"Range", "bytes=6-"}});
    EXPECT_EQ(object.status, 206);
    EXPECT_EQ(object.body, "bytes");
    EXPECT_EQ(fetch(server, "/files/index.json").header("Content-Type"), "application/json");
    for (const char* path : {"/files/../secret.txt", "/files/%2e%2e/secret.txt", "/files/link.txt", "/files/objects",
                             "/files/absent"})
        EXPECT_EQ(fetch(server, path).status, 404) << path;

    dir.write("site/late.txt", "written after start");
    EXPECT_EQ(fetch(server, "/files/late.txt").body, "written after start");
}

TEST(FakeServer, ManyParallelConnectionsAndAPeakCount) {
    FakeHttpServer server;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    server.on("GET", "/wait", [gate](const HttpRequest&) {
        gate.wait();
        return HttpResponse::text("released");
    });
    std::vector<std::future<bool>> clients;
    for (int i = 0; i < 64; ++i)
        clients.push_back(std::async(std::launch::async, [&] {
            http::Client client{{.share_connections = false}};
            auto response = client.get(server.url("/wait"));
            return response && response->body == "released";
        }));
    ASSERT_TRUE(server.wait_for_requests(64));
    EXPECT_EQ(server.peak_concurrent_requests(), 64u);
    release.set_value();
    for (auto& done : clients) EXPECT_TRUE(done.get());
}

TEST(FakeServer, StopsPromptlyWhileConnectionsStall) {
    auto server = std::make_unique<FakeHttpServer>();
    server->serve("/stall", BODY).stall(10min, 5);
    server->serve("/drip", std::string(100000, 'x')).trickle(1, 1s);
    http::Client client;
    auto stalled = std::async(std::launch::async, [&] { return client.get(server->url("/stall")); });
    auto dripping = std::async(std::launch::async, [&] { return client.get(server->url("/drip")); });
    ASSERT_TRUE(server->wait_for_requests(2));
    const auto started = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_FALSE(stalled.get());
    EXPECT_FALSE(dripping.get());
}

}  // namespace
}  // namespace orvel::testing
