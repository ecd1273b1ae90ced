// The room commands through the dispatcher, as the page calls them, with the stand-in daemon as the
// tool: the page's port is checked, the arguments reach the daemon, and stop leaves nothing running.
#include <gtest/gtest.h>

#include <fstream>

#include "core/app_state.h"
#include "core/command_table.h"
#include "multiplayer/commands.h"
#include "multiplayer/daemon_api.h"
#include "platform/credentials.h"
#include "rooms_fixture.h"
#include "support/event_recorder.h"

namespace orvel::testing {
namespace {

class NoOpener : public Opener {
public:
    Result<void> open(const std::string&) override { return fail("no opener in tests"); }
};

class RoomCommands : public RoomsFixture {
protected:
    void SetUp() override {
        const auto built = multiplayer::built_release();
        if (!built.archive_sha256.empty() || !built.executable_sha256.empty())
            GTEST_SKIP() << "this build pins the real room tool's digests and runs only that tool; the test build "
                            "(scripts/test.sh) clears them so that the stand-in runs";
    }
    RoomCommands() {
        install_fake();
        all_endpoints.rooms = endpoints;
        all_endpoints.rooms.archive_sha256 = release.archive_sha256;
        all_endpoints.rooms.executable_sha256 = release.executable_sha256;
        all_timings.rooms = timings;
        context.data_dir = data_dir();
        multiplayer::register_multiplayer_commands(table, slot, log);
    }
    ~RoomCommands() override { (void)call("terracotta_stop"); }

    Result<Json> call(const std::string& name, const Json& args = Json::object()) {
        return dispatch(table, name, args, context);
    }
    std::vector<std::string> daemon_requests() const {
        std::vector<std::string> lines;
        for (const auto& dir : multiplayer::terracotta_log_dirs(daemon_home())) {
            std::ifstream in(dir.log.parent_path() / "requests.txt");
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        return lines;
    }

    AppState state{home.game_dir() / "orvel_config.json", home.game_dir(), AppConfig::fresh(), memory_credential_store()};
    EventRecorder events;
    NoOpener opener;
    Endpoints all_endpoints;
    Timings all_timings;
    CommandContext context{state, events, opener, all_endpoints, all_timings};
    CommandTable table;
};

TEST_F(RoomCommands, JoinARoomAndFollowItsState) {
    EXPECT_EQ(call("terracotta_status", {{"port", 4711}}).error().message, "陶瓦联机未在端口 4711 运行，请先启动联机");

    auto port = call("terracotta_start");
    ASSERT_TRUE(port) << port.error().message;
    ASSERT_TRUE(port->is_number_unsigned());
    const Json at = {{"port", *port}};
    EXPECT_EQ(call("terracotta_status", at), Json({{"state", "waiting"}, {"index", 0}}));
    EXPECT_FALSE(call("terracotta_back", {{"port", port->get<int>() + 1}}));

    auto refused = call("terracotta_join", {{"port", *port}, {"room", "U/NOT-A-CODE"}, {"playerName", "A"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "房间码无效或当前状态无法加入（需先断开/退出当前房间）");

    auto joined = call("terracotta_join", {{"port", *port},
                                           {"room", "U/7K3M-Q9WD-XT2P-HC4N"},
                                           {"playerName", "史蒂夫 Steve"},
                                           {"customNodes", {" tcp://mine:1 ", "  "}}});
    ASSERT_TRUE(joined) << joined.error().message;
    EXPECT_EQ(*joined, Json(nullptr)) << "the tool answers a join with an empty body";
    auto starting = call("terracotta_status", at);
    EXPECT_EQ((*starting)["state"], "guest-starting");
    EXPECT_EQ((*starting)["code"], "U/7K3M-Q9WD-XT2P-HC4N") << "the state's room";
    auto ok = call("terracotta_status", at);
    EXPECT_EQ((*ok)["state"], "guest-ok");
    EXPECT_EQ((*ok)["code"], "U/7K3M-Q9WD-XT2P-HC4N") << "no room once joined: the code of this run's log";
    EXPECT_EQ((*ok)["profiles"][1]["name"], "史蒂夫 Steve") << "the name reaches the daemon byte for byte";
    const auto requests = daemon_requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "/state");
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "/state/guesting?player=%E5%8F%B2%E8%92%82%E5%A4%AB%20Steve&room=U%2F7K3M-Q9WD-XT2P-HC4N"
                        "&public_nodes=tcp%3A%2F%2Fmine%3A1"),
              requests.end());

    EXPECT_EQ(call("terracotta_back", at), Json(nullptr));
    EXPECT_EQ(call("terracotta_stop"), Json(nullptr));
    EXPECT_FALSE(call("terracotta_status", at));
}

// A room hosted and the tool stopped without leaving the room first, as the page's disconnect does:
// the room's network process, which the tool ends only when it leaves the room, is gone too.
TEST_F(RoomCommands, HostAndStopLeaveNothingRunning) {
    auto port = call("terracotta_start");
    ASSERT_TRUE(port) << port.error().message;
    const Json at = {{"port", *port}};
    ASSERT_TRUE(call("terracotta_host", {{"port", *port}, {"playerName", "Alex"}}));
    Json status;
    for (int i = 0; i < 5 && multiplayer::state_name(status) != "host-ok"; ++i)
        status = call("terracotta_status", at).value_or(Json());
    EXPECT_EQ(text_or_empty(status, "code"), "U/7K3M-Q9WD-XT2P-HC4N");
    EXPECT_EQ(status["profiles"], Json::array({{{"machine_id", "5f0c3a9e1b2d4c6f8a7e9d0b1c2a3f4e"},
                                                {"name", "Alex"},
                                                {"vendor", "Terracotta 0.4.2, EasyTier v2.5.0-terracotta.2"},
                                                {"kind", "HOST"}}}));
    const auto network = network_processes();
    ASSERT_EQ(network.size(), 1u);
    ASSERT_TRUE(is_network_process(network[0]));

    EXPECT_EQ(call("terracotta_stop"), Json(nullptr));
    EXPECT_FALSE(is_network_process(network[0])) << "the room's network process was left running";
    for (const auto& dir : multiplayer::terracotta_log_dirs(daemon_home()))
        EXPECT_FALSE(process::is_alive(*multiplayer::pid_of_log_dir(dir.name))) << dir.name;
}

TEST_F(RoomCommands, NodeStatusWithoutAPublicList) {
    auto status = call("terracotta_nodes_status", {{"customNodes", {" ", "tcp://127.0.0.1:9"}}});
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, Json::array({{{"url", "tcp://127.0.0.1:9"}, {"target", "tcp://127.0.0.1:9"}, {"ok", false}}}));
    EXPECT_EQ(call("terracotta_nodes_status"), Json::array());
}

}  // namespace
}  // namespace orvel::testing
