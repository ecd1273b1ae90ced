// A request made by a child process answers as the same request made here would.
#include <gtest/gtest.h>

#include "platform/request_process.h"
#include "support/fake_http_server.h"

namespace orvel::http {
namespace {

using namespace std::chrono_literals;
using orvel::testing::FakeHttpServer;

constexpr auto WAIT = 60s;  // generous: a loaded machine may be slow to start a program
const std::filesystem::path CHILD = ORVEL_REQUEST_CHILD;

TEST(RequestProcess, AnswersComeBackAsTheyCame) {
    FakeHttpServer server;
    const std::string bytes("line\n{\"not\": \"the head\"}\n\0tail\xff", 30);
    server.serve("/bytes", bytes);
    server.on("GET", "/gone", [](const auto&) { return testing::HttpResponse::text("no such version", 404); });
    server.serve("/old", "").redirect("/bytes");
    const ClientOptions options{.user_agent = "Orvel-Test/2"};
    struct Case {
        const char* path;
        long status;
        std::string body;
        std::string effective_path;
    };
    for (const Case& c : {Case{"/bytes", 200, bytes, "/bytes"}, Case{"/gone", 404, "no such version", "/gone"},
                          Case{"/old", 200, bytes, "/bytes"}}) {
        SCOPED_TRACE(c.path);
        auto response = get_in_child_process(CHILD, options, server.url(c.path), WAIT);
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(response->effective_url, server.url(c.effective_path));
    }
    ASSERT_FALSE(server.requests_to("/bytes").empty());
    EXPECT_EQ(server.requests_to("/bytes")[0].header("user-agent"), "Orvel-Test/2");
}

TEST(RequestProcess, TheChildsLimitsHoldAndAHungChildIsEnded) {
    FakeHttpServer server;
    server.serve("/slow", "late").delay(5s);
    // The child's own limit ends the request: the client's words come back, as from a request made here.
    auto limited = get_in_child_process(CHILD, {.total_limit = 300ms}, server.url("/slow"), WAIT);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().message.rfind("Timeout was reached", 0), 0u) << limited.error().message;
    // A child that outlives the wait is killed.
    auto hung = get_in_child_process(CHILD, {}, server.url("/slow"), 300ms);
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error().message, "超时");
}

TEST(RequestProcess, AProgramThatDoesNotAnswerIsAFailure) {
    struct Case {
        const char* program;
        std::string message;
    };
    for (const Case& c : {Case{"/bin/true", "请求进程的回答不完整"}, Case{"/bin/false", "请求进程退出码 1"}}) {
        SCOPED_TRACE(c.program);
        auto response = get_in_child_process(c.program, {}, "http://127.0.0.1:9/", WAIT);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message, c.message);
    }
}

TEST(RequestProcess, OnlyItsOwnCommandLineMakesARequest) {
    char program[] = "orvel-launcher", flag[] = "--request-process", other[] = "--automation", request[] = "{}";
    char* plain[] = {program};
    char* automation[] = {program, other};
    char* flag_alone[] = {program, flag};
    char* described[] = {program, flag, request};
    EXPECT_EQ(serve_request_process(1, plain), std::nullopt);
    EXPECT_EQ(serve_request_process(2, automation), std::nullopt);
    EXPECT_EQ(serve_request_process(2, flag_alone), std::nullopt);
    EXPECT_EQ(serve_request_process(3, described), 3);  // a request it cannot read fails, makes nothing
}

}  // namespace
}  // namespace orvel::http
