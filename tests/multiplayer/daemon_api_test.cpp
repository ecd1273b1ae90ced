// The daemon's local interface as the launcher uses it, against a loopback server standing in for
// the daemon: how each reply becomes a value or a message, the room code taken from the state's room
// (or the log), and what host and join send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiplayer/daemon_api.h"
#include "support/case_name.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "rooms_fixture.h"

namespace orvel::multiplayer {
namespace {

using testing::FakeHttpServer;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::sanitize;

struct ReplyCase {
    const char* name;
    const char* path;
    HttpResponse response;
    std::optional<Json> value;      // the answer, or
    std::string message;            // the message it begins with
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, BecomeAValueOrOneMessage) {
    const auto& c = GetParam();
    FakeHttpServer daemon;
    daemon.on_prefix("GET", "/state", [&](const HttpRequest&) { return c.response; });
    auto reply = terracotta_api(daemon.port(), c.path, testing::quick_room_timings());
    if (c.value) {
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(*reply, *c.value);
    } else {
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message.substr(0, c.message.size()), c.message) << reply.error().message;
    }
}

HttpResponse body(std::string text, int status = 200) { return HttpResponse::text(std::move(text), status); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Replies,
    ::testing::Values(
        ReplyCase{"json", "state", body(R"({"state":"waiting","extra":[1]})"), Json{{"state", "waiting"}, {"extra", {1}}}, ""},
        ReplyCase{"blank body is null", "state/ide", body(" \n\t"), Json(nullptr), ""},
        ReplyCase{"garbage", "state", body("<html>"), std::nullopt, "解析响应失败: "},
        ReplyCase{"400 when joining", "state/guesting?player=a&room=b", body("nope", 400), std::nullopt,
                  "房间码无效或当前状态无法加入（需先断开/退出当前房间）"},
        ReplyCase{"400 otherwise", "state/scanning?player=a", body("nope", 400), std::nullopt,
                  "操作失败：当前状态不允许该操作（需先回到待机状态）"},
        ReplyCase{"other status", "state", body("", 404), std::nullopt, "陶瓦联机 API HTTP 404 Not Found"},
        ReplyCase{"server error", "state/ide", body("", 503), std::nullopt, "陶瓦联机 API HTTP 503 Service Unavailable"}),
    [](const auto& i) { return sanitize(i.param.name); });

// A reply whose head came but whose body was cut off part-way is a body that could not be read, not a
// request that failed; one that never reached its head is.
TEST(Requests, ABodyCutOffPartWayCouldNotBeRead) {
    FakeHttpServer daemon;
    daemon.serve_json("/state", {{"state", "host-ok"}, {"code", "U/7K3M-Q9WD-XT2P-HC4N"}}).truncate(10);
    auto reply = terracotta_api(daemon.port(), "state", testing::quick_room_timings());
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message.starts_with("读取响应失败: ")) << reply.error().message;
}

TEST(Requests, NoDaemonListening) {
    auto reply = terracotta_api(9, "state", testing::quick_room_timings());
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message.starts_with("陶瓦联机请求失败: ")) << reply.error().message;
}

struct StatusCase {
    const char* name;
    Json reply;
    Json shown;
};

class Status : public ::testing::TestWithParam<StatusCase> {};

// The tool names the room as "room"; only where neither "code" nor "room" is there does the log of the
// run serving the port lend its last code.
TEST_P(Status, CodeIsTheRoomElseFromTheLogOfTheRunOnThePort) {
    testing::TempDir home;
    FakeHttpServer daemon;
    daemon.serve_json("/state", GetParam().reply);
    home.write("run-1/application.log", "Rocket has launched from http://127.0.0.1:" + std::to_string(daemon.port()) +
                                            "\nSwitch to AppState::GuestStarting { room: Room { code: \"U/LOG0-CODE-FROM-FILE\", .. } }\n");
    auto status = terracotta_status(daemon.port(), testing::quick_room_timings(), home.path());
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Status,
    ::testing::Values(
        StatusCase{"room becomes the code", {{"state", "host-ok"}, {"index", 3}, {"room", "U/ROOM-FROM-STAT-EAAA"}},
                   {{"state", "host-ok"}, {"index", 3}, {"room", "U/ROOM-FROM-STAT-EAAA"}, {"code", "U/ROOM-FROM-STAT-EAAA"}}},
        StatusCase{"empty code, room given", {{"code", ""}, {"room", "U/R"}}, {{"code", "U/R"}, {"room", "U/R"}}},
        StatusCase{"code of another type, room given", {{"code", 5}, {"room", "U/R"}}, {{"code", "U/R"}, {"room", "U/R"}}},
        StatusCase{"no room, as when joined", {{"state", "guest-ok"}}, {{"state", "guest-ok"}, {"code", "U/LOG0-CODE-FROM-FILE"}}},
        StatusCase{"empty room", {{"state", "host-ok"}, {"room", ""}}, {{"state", "host-ok"}, {"room", ""}, {"code", "U/LOG0-CODE-FROM-FILE"}}},
        StatusCase{"room of another type", {{"room", 7}}, {{"room", 7}, {"code", "U/LOG0-CODE-FROM-FILE"}}},
        StatusCase{"own code kept", {{"code", "U/MINE"}, {"room", "U/R"}}, {{"code", "U/MINE"}, {"room", "U/R"}}},
        StatusCase{"null passes", Json(nullptr), Json(nullptr)},
        StatusCase{"array passes", Json::array({1}), Json::array({1})}),
    [](const auto& i) { return sanitize(i.param.name); });

// The newest log, of a run on another port, lends nothing: the object is passed on unchanged.
TEST(Status, ALogOfAnotherPortLendsNoCode) {
    testing::TempDir home;
    home.write("run-1/application.log", "Rocket has launched from http://127.0.0.1:9\ncode: \"U/OTHER-PORT\"\n");
    FakeHttpServer daemon;
    daemon.serve_json("/state", {{"state", "guest-ok"}});
    EXPECT_EQ(terracotta_status(daemon.port(), testing::quick_room_timings(), home.path()), Json({{"state", "guest-ok"}}));
}

TEST(Query, EveryValuePercentEncodedInOrder) {
    EXPECT_EQ(terracotta_query("Alex Steve", std::nullopt, {}), "player=Alex%20Steve");
    EXPECT_EQ(terracotta_query("史蒂夫", std::string("U/AB-CD"), {"tcp://a:1", "b c"}),
              "player=%E5%8F%B2%E8%92%82%E5%A4%AB&room=U%2FAB-CD&public_nodes=tcp%3A%2F%2Fa%3A1&public_nodes=b%20c");
}

// A busy daemon is sent back to idle before a room is opened; an idle one is asked nothing more.
TEST(HostAndJoin, ResetABusyDaemonFirst) {
    FakeHttpServer daemon;
    std::string state = "host-ok";
    daemon.on_prefix("GET", "/state", [&](const HttpRequest& r) {
        if (r.path == "/state") return HttpResponse::json({{"state", state}});
        if (r.path == "/state/ide") state = "waiting";
        return HttpResponse::json({{"state", "next"}});
    });
    auto timings = testing::quick_room_timings();
    testing::DiagnosticsBuffer said;
    download::DownloadLog log(said);
    ASSERT_TRUE(terracotta_host(daemon.port(), "Alex", {"tcp://n:1"}, timings, log));
    ASSERT_TRUE(terracotta_join(daemon.port(), "U/AAAA-BBBB-CCCC-DDDD", "Alex", {}, timings, log));
    std::vector<std::string> targets;
    for (const auto& r : daemon.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "/state", "/state/ide", "/state/scanning?player=Alex&public_nodes=tcp%3A%2F%2Fn%3A1",
                           "/state", "/state/guesting?player=Alex&room=U%2FAAAA-BBBB-CCCC-DDDD"}));
}

// When the daemon cannot be asked for its state, the request itself still goes out and answers.
TEST(HostAndJoin, AStateThatCannotBeReadDoesNotStopTheRequest) {
    FakeHttpServer daemon;
    daemon.serve("/state", "garbage");
    daemon.on("GET", "/state/scanning", [](const HttpRequest&) { return HttpResponse::status_only(400); });
    testing::DiagnosticsBuffer said;
    download::DownloadLog log(said);
    auto hosted = terracotta_host(daemon.port(), "Alex", {}, testing::quick_room_timings(), log);
    ASSERT_FALSE(hosted);
    EXPECT_EQ(hosted.error().message, "操作失败：当前状态不允许该操作（需先回到待机状态）");
    EXPECT_TRUE(daemon.requests_to("/state/ide").empty());
}

}  // namespace
}  // namespace orvel::multiplayer
