#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <curl/curl.h>

#include "platform/http.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"

namespace orvel::http {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::ScopedEnv;

std::string pattern(std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>('a' + (i * 7) % 26));
    return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

const Headers SECRETS = {{"Authorization", "Bearer t0ken"},
                         {"X-Api-Key", "k3y"},
                         {"cookie", "session=1"},
                         {"Proxy-Authorization", "Basic cA=="},
                         {"X-Trace", "keep-me"}};

void expect_secrets(const HttpRequest& request, bool present) {
    for (const char* name : {"Authorization", "x-api-key", "Cookie", "Proxy-Authorization"})
        EXPECT_EQ(request.has_header(name), present) << name;
    EXPECT_EQ(request.header("X-Trace"), "keep-me");
}

TEST(HttpRedirect, SameOriginKeepsSecretHeadersAndRelativeLocationsResolve) {
    FakeHttpServer server;
    server.on("GET", "/start", [](const HttpRequest&) { return HttpResponse::redirect("next?step=2", 301); });
    server.on("GET", "/next", [](const HttpRequest&) { return HttpResponse::redirect("/final", 308); });
    server.serve("/final", "done");

    Client client;
    auto response = client.get(server.url("/start"), SECRETS);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "done");
    EXPECT_EQ(response->effective_url, server.url("/final"));
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[1].target, "/next?step=2");
    for (const auto& request : server.requests()) expect_secrets(request, true);
}

TEST(HttpRedirect, AnotherHostOrPortNeverSeesSecretHeadersEvenWhenTheChainReturns) {
    FakeHttpServer origin, other;
    other.serve("/landing", "elsewhere");
    // A different host name for the same server, then back to the first host.
    origin.on("GET", "/to-host", [&](const HttpRequest&) {
        return HttpResponse::redirect("http://localhost:" + std::to_string(origin.port()) + "/hop");
    });
    origin.on("GET", "/hop", [&](const HttpRequest&) { return HttpResponse::redirect(origin.url("/back")); });
    origin.serve("/back", "home again");
    origin.on("GET", "/to-port", [&](const HttpRequest&) { return HttpResponse::redirect(other.url("/landing"), 307); });

    Client client;
    auto via_host = client.get(origin.url("/to-host"), SECRETS);
    ASSERT_TRUE(via_host) << via_host.error().message;
    EXPECT_EQ(via_host->body, "home again");
    auto hops = origin.requests();
    ASSERT_EQ(hops.size(), 3u);
    expect_secrets(hops[0], true);
    EXPECT_EQ(hops[1].header("Host"), "localhost:" + std::to_string(origin.port()));
    expect_secrets(hops[1], false);
    expect_secrets(hops[2], false);

    auto via_port = client.get(origin.url("/to-port"), SECRETS);
    ASSERT_TRUE(via_port) << via_port.error().message;
    EXPECT_EQ(via_port->body, "elsewhere");
    ASSERT_EQ(other.requests().size(), 1u);
    expect_secrets(other.requests()[0], false);
}

TEST(HttpRedirect, MethodAndBodyFollowTheStatus) {
    FakeHttpServer server;
    server.on("POST", "/see-other", [](const HttpRequest&) { return HttpResponse::redirect("/result", 303); });
    server.on("POST", "/temporary", [](const HttpRequest&) { return HttpResponse::redirect("/again", 307); });
    server.on("GET", "/result", [](const HttpRequest& r) { return HttpResponse::text("got " + r.method); });
    server.on("POST", "/again", [](const HttpRequest& r) { return HttpResponse::text("posted " + r.body); });

    Client client;
    auto see_other = client.post_json(server.url("/see-other"), Json{{"a", 1}});
    ASSERT_TRUE(see_other) << see_other.error().message;
    EXPECT_EQ(see_other->body, "got GET");
    EXPECT_TRUE(server.requests_to("/result").at(0).body.empty());
    EXPECT_FALSE(server.requests_to("/result").at(0).has_header("Content-Type"));

    auto temporary = client.post_json(server.url("/temporary"), Json{{"a", 1}});
    ASSERT_TRUE(temporary) << temporary.error().message;
    EXPECT_EQ(temporary->body, R"(posted {"a":1})");
}

TEST(HttpRedirect, NotFollowedWhenTheClientSaysSoAndLoopsEnd) {
    FakeHttpServer server;
    server.on("GET", "/loop", [](const HttpRequest&) { return HttpResponse::redirect("/loop"); });

    Client manual{{.follow_redirects = false}};
    auto one = manual.get(server.url("/loop"));
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(one->status, 302);
    EXPECT_EQ(one->header("location"), "/loop");

    Client client;
    auto looping = client.get(server.url("/loop"));
    ASSERT_FALSE(looping);
    EXPECT_TRUE(contains(looping.error().message, curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)));
}

TEST(HttpSchemes, OnlyHttpAndHttpsAreFetchedAlsoAfterARedirect) {
    FakeHttpServer server;
    server.on("GET", "/to-file", [](const HttpRequest&) { return HttpResponse::redirect("file:///etc/passwd"); });
    server.on("GET", "/to-ftp", [](const HttpRequest&) { return HttpResponse::redirect("ftp://127.0.0.1/x"); });
    Client client;
    for (const std::string& url :
         {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1:1/x"), std::string("gopher://127.0.0.1:1/"),
          server.url("/to-file"), server.url("/to-ftp")}) {
        auto response = client.get(url);
        ASSERT_FALSE(response) << url;
        EXPECT_TRUE(contains(response.error().message, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)))
            << url << ": " << response.error().message;
    }
}

TEST(HttpLimits, IdleLimitFiresWhenTheServerGoesSilent) {
    FakeHttpServer server;
    const std::string body = pattern(4096);
    server.serve("/after-head", body).stall(60s);
    server.serve("/mid-body", body).stall(60s, 1000);
    server.serve("/before-head", body).delay(60s);
    Client client{{.idle_limit = 1s}};
    for (const char* path : {"/after-head", "/mid-body", "/before-head"}) {
        const auto started = std::chrono::steady_clock::now();
        auto response = client.get(server.url(path));
        ASSERT_FALSE(response) << path;
        EXPECT_TRUE(contains(response.error().message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)))
            << path << ": " << response.error().message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << path;
    }
}

TEST(HttpLimits, IdleLimitLeavesASlowButSteadyTransferAlone) {
    FakeHttpServer server;
    // Twelve pieces a quarter second apart: the whole answer takes twice the idle limit.
    const std::string body = pattern(60);
    server.serve("/slow", body).trickle(5, 250ms);
    Client client{{.idle_limit = 1500ms}};
    auto response = client.get(server.url("/slow"));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, body);
}

TEST(HttpLimits, TotalLimitOfTheClientAndOfOneRequest) {
    FakeHttpServer server;
    server.serve("/trickle", pattern(1000)).trickle(10, 200ms);
    Client limited{{.total_limit = 1s}};
    auto by_client = limited.get(server.url("/trickle"));
    ASSERT_FALSE(by_client);
    EXPECT_TRUE(contains(by_client.error().message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)))
        << by_client.error().message;

    Client unlimited;
    Request request;
    request.url = server.url("/trickle");
    request.total_limit = 1s;
    auto by_request = unlimited.send(request);
    ASSERT_FALSE(by_request);
    EXPECT_TRUE(contains(by_request.error().message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
}

TEST(HttpLimits, TotalLimitCoversEveryRedirectHop) {
    FakeHttpServer server;
    server.on("GET", "/slow-hop", [](const HttpRequest&) { return HttpResponse::redirect("/slow-end"); }).delay(700ms);
    server.serve("/slow-end", "late").delay(700ms);
    Client client{{.total_limit = 1s}};
    auto response = client.get(server.url("/slow-hop"));
    ASSERT_FALSE(response);
    EXPECT_TRUE(contains(response.error().message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
}

TEST(HttpBody, TruncatedBodyIsAnErrorInBothFramings) {
    FakeHttpServer server;
    server.serve("/sized", pattern(5000)).truncate(1200);
    server.serve("/chunked", pattern(5000)).truncate(1200).chunked();
    Client client;
    auto sized = client.get(server.url("/sized"));
    ASSERT_FALSE(sized);
    EXPECT_TRUE(contains(sized.error().message, curl_easy_strerror(CURLE_PARTIAL_FILE))) << sized.error().message;
    auto chunked = client.get(server.url("/chunked"));
    ASSERT_FALSE(chunked) << "a chunked body without its last chunk must not count as complete";
}

// A refusal whose body is cut off is still the refusal; a whole answer has no body failure; only an
// address that answers nothing fails.
TEST(HttpBody, SendKeepingStatusKeepsTheStatusOfACutOffBody) {
    FakeHttpServer server;
    server.on("GET", "/refused", [](const HttpRequest&) { return HttpResponse::text(pattern(5000), 403); }).truncate(1200);
    server.serve("/whole", pattern(300));
    Client client;
    auto refused = client.send_keeping_status({.url = server.url("/refused")});
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, "");
    ASSERT_TRUE(refused->body_failure);
    EXPECT_TRUE(contains(*refused->body_failure, curl_easy_strerror(CURLE_PARTIAL_FILE))) << *refused->body_failure;

    auto whole = client.send_keeping_status({.url = server.url("/whole")});
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, pattern(300));
    EXPECT_FALSE(whole->body_failure);

    std::string nobody;
    {
        FakeHttpServer gone;
        nobody = gone.url("/x");
    }
    EXPECT_FALSE(client.send_keeping_status({.url = nobody}));
}

TEST(HttpBody, HeadAnswersLengthWithoutBody) {
    FakeHttpServer server;
    server.serve("/file.bin", pattern(777));
    Client client;
    Request request{.method = "HEAD", .url = server.url("/file.bin")};
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->header("content-length"), "777");
    EXPECT_TRUE(response->body.empty());
}

TEST(HttpStream, ChunksArriveInOrderAfterTheFinalHead) {
    FakeHttpServer server;
    const std::string body = pattern(300000);
    server.on("GET", "/moved", [](const HttpRequest&) { return HttpResponse::redirect("/big"); });
    server.serve("/big", body);
    Client client;
    std::vector<StreamHead> heads;
    std::string received;
    auto head = client.stream(
        Request{.url = server.url("/moved")},
        [&](const StreamHead& h) {
            heads.push_back(h);
            return true;
        },
        [&](std::string_view chunk) {
            EXPECT_EQ(heads.size(), 1u) << "body before head";
            received.append(chunk);
            return true;
        });
    ASSERT_TRUE(head) << head.error().message;
    ASSERT_EQ(heads.size(), 1u) << "the redirect's own head is not shown";
    EXPECT_EQ(heads[0].status, 200);
    EXPECT_EQ(heads[0].content_length, body.size());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(received, body);
}

TEST(HttpStream, EitherSinkStopsTheTransfer) {
    FakeHttpServer server;
    server.serve("/big", pattern(2'000'000));
    Client client;

    std::size_t chunks = 0;
    auto by_chunk = client.stream(
        Request{.url = server.url("/big")}, [](const StreamHead&) { return true; },
        [&](std::string_view) { return ++chunks < 2; });
    ASSERT_FALSE(by_chunk);
    EXPECT_EQ(by_chunk.error().message, "已中止");
    EXPECT_EQ(chunks, 2u);

    bool body_seen = false;
    auto by_head = client.stream(
        Request{.url = server.url("/big")}, [](const StreamHead& h) { return h.status != 200; },
        [&](std::string_view) {
            body_seen = true;
            return true;
        });
    ASSERT_FALSE(by_head);
    EXPECT_EQ(by_head.error().message, "已中止");
    EXPECT_FALSE(body_seen);

    // The server is still fine for the next request (the stopped connection was not reused broken).
    auto after = client.get(server.url("/big"));
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(after->body.size(), 2'000'000u);
}

TEST(HttpCancel, FlagEndsARunningTransferAndPreventsANewOne) {
    FakeHttpServer server;
    server.serve("/slow", pattern(10000)).trickle(100, 100ms);
    Client client;
    std::atomic<bool> cancel{false};
    std::size_t got = 0;
    auto result = client.stream(
        Request{.url = server.url("/slow"), .cancel = &cancel}, [](const StreamHead&) { return true; },
        [&](std::string_view chunk) {
            got += chunk.size();
            if (got >= 300) cancel = true;
            return true;
        });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "已取消");
    EXPECT_LT(got, 10000u);

    // Set from another thread while the server says nothing at all.
    server.serve("/silent", "x").delay(60s);
    std::atomic<bool> later{false};
    auto pending = std::async(std::launch::async, [&] {
        return client.send(Request{.url = server.url("/silent"), .cancel = &later});
    });
    ASSERT_TRUE(server.wait_for_requests(2));
    later = true;
    ASSERT_EQ(pending.wait_for(30s), std::future_status::ready);
    auto silent = pending.get();
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, "已取消");

    const auto before = server.request_count();
    auto never = client.send(Request{.url = server.url("/slow"), .cancel = &later});
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error().message, "已取消");
    EXPECT_EQ(server.request_count(), before);
}

TEST(HttpJson, GetJsonReportsStatusAndReaderErrors) {
    FakeHttpServer server;
    server.serve_json("/good", Json{{"name", "1.21"}, {"n", 3}});
    server.serve("/bad", "{\"name\": ", "application/json");
    server.serve("/gone", "{}").fail_with(404);
    server.serve("/broken", "{}").fail_with(500);
    Client client;

    auto good = client.get_json(server.url("/good"));
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ((*good)["name"], "1.21");
    EXPECT_EQ(server.requests_to("/good").at(0).header("Accept"), "application/json");

    auto bad = client.get_json(server.url("/bad"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, parse_json("{\"name\": ").error().message);

    EXPECT_EQ(client.get_json(server.url("/gone")).error().message, "HTTP 404");
    EXPECT_EQ(client.get_json(server.url("/broken")).error().message, "HTTP 500");
}

TEST(HttpJson, PostJsonSendsCompactBodyTypeAndTheClientsAgent) {
    FakeHttpServer server;
    server.on("POST", "/token", [](const HttpRequest&) { return HttpResponse::json({{"ok", true}}); });
    Client client{{.user_agent = "Orvel-Launcher/0.1"}};
    auto response = client.post_json(server.url("/token"), Json{{"code", "模组"}, {"n", 1}}, {{"X-Extra", "1"}});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"code":"模组","n":1})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Orvel-Launcher/0.1");
    EXPECT_EQ(request.header("X-Extra"), "1");
    EXPECT_FALSE(request.has_header("Expect"));

    Client browser{{.user_agent = BROWSER_USER_AGENT}};
    ASSERT_TRUE(browser.get(server.url("/token")));
    EXPECT_EQ(server.requests().back().header("User-Agent"), BROWSER_USER_AGENT);
}

// A header line broken by CR or LF would carry a header (or a body) of its own to the service, and a
// NUL would cut the line short: refused before anything is sent, by every way a request is made. The
// refusal names the header, never its value (a key).
TEST(HttpHeaders, LineBreaksAndNulNeverReachTheWire) {
    FakeHttpServer server;
    server.serve("/models", "{}");
    Client client;
    struct Case { const char* name; Headers headers; const char* message; };
    for (const Case& c : {
             Case{"injected header", {{"Authorization", "Bearer k3y\r\nX-Injected: 1"}}, "请求头 Authorization 无效: 值含有换行符或空字符"},
             Case{"bare LF", {{"x-api-key", "k3y\nX-Injected: 1"}}, "请求头 x-api-key 无效: 值含有换行符或空字符"},
             Case{"bare CR", {{"x-api-key", "k3y\r"}}, "请求头 x-api-key 无效: 值含有换行符或空字符"},
             Case{"NUL", {{"x-api-key", std::string("k3y\0tail", 8)}}, "请求头 x-api-key 无效: 值含有换行符或空字符"},
             Case{"name with a line break", {{"X-A\r\nX-Injected", "1"}}, "请求头无效: 名称为空或含有冒号、换行符或空字符"},
             Case{"name with a colon", {{"X-Injected: 1", "1"}}, "请求头无效: 名称为空或含有冒号、换行符或空字符"},
             Case{"empty name", {{"", "1"}}, "请求头无效: 名称为空或含有冒号、换行符或空字符"},
         }) {
        auto got = client.get(server.url("/models"), c.headers);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.message) << c.name;
        EXPECT_FALSE(contains(got.error().message, "k3y")) << c.name;
        auto streamed = client.stream(Request{.url = server.url("/models"), .headers = c.headers}, {}, {});
        ASSERT_FALSE(streamed) << c.name;
        EXPECT_EQ(streamed.error().message, c.message) << c.name;
        EXPECT_FALSE(client.post_json(server.url("/models"), Json::object(), c.headers)) << c.name;
    }
    Client agent{{.user_agent = "Orvel\r\nX-Injected: 1"}};
    EXPECT_EQ(agent.get(server.url("/models")).error().message, "请求头 User-Agent 无效: 值含有换行符或空字符");
    EXPECT_EQ(server.request_count(), 0u);

    // A tab and text beyond ASCII are values like any other.
    auto plain = client.get(server.url("/models"), {{"X-Trace", "a\tb 模组"}});
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(server.requests().at(0).header("X-Trace"), "a\tb 模组");
}

TEST(HttpHeaders, AKeyWithAControlCharacterIsRefusedNamingItsSetting) {
    EXPECT_TRUE(check_header_key("ai_api_key", "sk-abc_DEF.123-模组"));
    EXPECT_TRUE(check_header_key("ai_api_key", ""));
    for (const std::string& key : std::vector<std::string>{"sk\r\nX-Injected: 1", "sk\n", "sk\r", "s\tk", std::string("sk\0", 3),
                                                           "sk\x7f", "\x1b[0m"}) {
        auto refused = check_header_key("curseforge_api_key", key);
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error().message, "curseforge_api_key 含有换行符或控制字符");
    }
}

TEST(HttpConnections, SharingClientsReuseConnectionsAcrossRequestsAndThreads) {
    FakeHttpServer server;
    const std::string body = pattern(20000);
    server.serve("/f", body);
    Client shared;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(shared.get(server.url("/f")));
    EXPECT_EQ(server.connection_count(), 1u);

    std::vector<std::future<bool>> parallel;
    for (int i = 0; i < 64; ++i)
        parallel.push_back(std::async(std::launch::async, [&] {
            auto response = shared.get(server.url("/f"));
            return response && response->body == body;
        }));
    for (auto& done : parallel) EXPECT_TRUE(done.get());
    EXPECT_EQ(server.requests_to("/f").size(), 69u);

    FakeHttpServer fresh;
    fresh.serve("/f", body);
    Client alone{{.share_connections = false}};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(alone.get(fresh.url("/f")));
    EXPECT_EQ(fresh.connection_count(), 3u);
}

TEST(HttpProxy, SystemProxyFromTheEnvironmentButNeverForLoopback) {
    FakeHttpServer proxy, direct;
    proxy.on_prefix("GET", "http://", [](const HttpRequest& r) { return HttpResponse::text("via proxy " + r.target); });
    direct.serve("/local", "direct");
    ScopedEnv env("http_proxy", proxy.base_url());
    ScopedEnv no("no_proxy", "");

    Client client;
    auto outside = client.get("http://files.example.invalid/a.jar");
    ASSERT_TRUE(outside) << outside.error().message;
    EXPECT_EQ(outside->body, "via proxy http://files.example.invalid/a.jar");

    auto local = client.get(direct.url("/local"));
    ASSERT_TRUE(local) << local.error().message;
    EXPECT_EQ(local->body, "direct");
    EXPECT_EQ(proxy.request_count(), 1u);
}

}  // namespace
}  // namespace orvel::http
