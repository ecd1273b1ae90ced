// Relay nodes: the public list merged with the player's own nodes, the forms a node's address takes,
// and the status check against a loopback list, address service and listening socket.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "multiplayer/relay_nodes.h"
#include "rooms_fixture.h"
#include "support/case_name.h"
#include "support/fake_http_server.h"

namespace orvel::multiplayer {
namespace {

using testing::FakeHttpServer;
using testing::sanitize;

struct AddressCase {
    const char* name;
    const char* target;
    std::optional<std::pair<std::string, std::uint16_t>> address;
};

class NodeAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NodeAddress, HostAndPortOnlyFromTheKnownSchemes) { EXPECT_EQ(node_host_port(GetParam().target), GetParam().address); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeAddress,
    ::testing::Values(AddressCase{"tcp", "tcp://relay.example:11010", std::pair{std::string("relay.example"), std::uint16_t{11010}}},
                      AddressCase{"udp", "udp://1.2.3.4:+80", std::pair{std::string("1.2.3.4"), std::uint16_t{80}}},
                      AddressCase{"ws", "ws://h:0", std::pair{std::string("h"), std::uint16_t{0}}},
                      AddressCase{"ipv6 splits at the last colon", "tcp://[::1]:9", std::pair{std::string("[::1]"), std::uint16_t{9}}},
                      AddressCase{"no scheme", "relay.example:11010", std::nullopt},
                      AddressCase{"no port", "tcp://relay.example", std::nullopt},
                      AddressCase{"ws with a path", "ws://h:80/path", std::nullopt},
                      AddressCase{"port too large", "tcp://h:65536", std::nullopt},
                      AddressCase{"empty host", "tcp://:80", std::nullopt},
                      AddressCase{"scheme alone", "tcp://", std::nullopt}),
    [](const auto& i) { return sanitize(i.param.name); });

TEST(NodeLists, CustomFirstForTheDaemonEachOnceForTheCheck) {
    const NodeList public_nodes{"tcp://p:1", "tcp://dup:2", "tcp://p:1"};
    const std::optional<NodeList> custom = NodeList{"  tcp://dup:2 ", "   ", "tcp://mine:3"};
    EXPECT_EQ(terracotta_merge_nodes(custom, public_nodes),
              (NodeList{"tcp://dup:2", "tcp://mine:3", "tcp://p:1", "tcp://dup:2", "tcp://p:1"}));
    EXPECT_EQ(nodes_to_probe(custom, public_nodes), (NodeList{"tcp://p:1", "tcp://dup:2", "tcp://p:1", "tcp://mine:3"}));
    EXPECT_TRUE(terracotta_merge_nodes(std::nullopt, {}).empty());
}

TEST(NodeLists, PublicListTakesTextUrlsWhateverTheStatus) {
    FakeHttpServer service;
    RoomsEndpoints endpoints;
    endpoints.node_list = service.base_url();
    auto timings = testing::quick_room_timings();
    service.on("GET", "/nodes", [](const testing::HttpRequest&) {
        return testing::HttpResponse::json(Json::array({{{"url", "tcp://a:1"}}, {{"url", 5}}, "x", {{"url", "tcp://a:1"}}}), 500);
    });
    EXPECT_EQ(terracotta_nodes(endpoints, timings), (NodeList{"tcp://a:1", "tcp://a:1"}));
    service.serve_json("/nodes", {{"url", "tcp://a:1"}});
    EXPECT_TRUE(terracotta_nodes(endpoints, timings).empty());
    endpoints.node_list = "http://127.0.0.1:9";
    EXPECT_TRUE(terracotta_nodes(endpoints, timings).empty());
}

// A socket on loopback that accepts connections, and a port that is certainly closed.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

std::uint16_t closed_port() {
    Listener gone;
    return gone.port();  // closed again when it goes out of scope
}

class NodeStatus : public testing::RoomsFixture {
protected:
    NodeStatus() { endpoints.node_list = service.base_url(); }
    Json check(const std::optional<NodeList>& custom) {
        return terracotta_nodes_status(custom, endpoints, timings, daemon_home());
    }
    FakeHttpServer service;
    Listener relay;
};

TEST_F(NodeStatus, EachNodeProbedInListOrder) {
    const std::string open = "tcp://127.0.0.1:" + std::to_string(relay.port());
    const std::string closed = "tcp://127.0.0.1:" + std::to_string(closed_port());
    service.serve_json("/nodes", Json::array({{{"url", open}}, {{"url", closed}}}));
    service.serve("/address", "  " + open + "\n", "text/plain");
    const std::string by_service = service.url("/address");
    const std::string dead_service = "http://127.0.0.1:9/address";

    Json status = check(NodeList{by_service, " " + open + " ", dead_service, "relay.example:11010", "ws://h:1/p"});
    EXPECT_EQ(status, Json::array({
                          {{"url", open}, {"target", open}, {"ok", true}},
                          {{"url", closed}, {"target", closed}, {"ok", false}},
                          {{"url", by_service}, {"target", open}, {"ok", true}},
                          {{"url", dead_service}, {"target", dead_service}, {"ok", nullptr}},
                          {{"url", "relay.example:11010"}, {"target", "relay.example:11010"}, {"ok", nullptr}},
                          {{"url", "ws://h:1/p"}, {"target", "ws://h:1/p"}, {"ok", nullptr}},
                      }));
}

TEST_F(NodeStatus, AConnectingNodeTheNewestLogReportsFailingIsDown) {
    const std::string node = "tcp://127.0.0.1:" + std::to_string(relay.port());
    service.serve_json("/nodes", Json::array({{{"url", node}}}));
    write_tool_file("old-1/application.log", "relay " + node + " Connection reset by peer\n");
    write_tool_file("new-2/application.log", "relay " + node + " timeout\nrelay " + node + " connected\n");
    std::filesystem::last_write_time(daemon_home() / "old-1", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // The newest log's last line on the node says it connected: up; an older log is never read.
    EXPECT_EQ(check(std::nullopt)[0]["ok"], true);
    write_tool_file("new-2/application.log", "relay " + node + " connected\nrelay " + node + " Connection reset\r\n");
    EXPECT_EQ(check(std::nullopt)[0]["ok"], false);
}

TEST_F(NodeStatus, NoListAndNoCustomNodesIsAnEmptyArray) {
    endpoints.node_list = "http://127.0.0.1:9";
    EXPECT_EQ(check(std::nullopt), Json::array());
    EXPECT_EQ(check(NodeList{" ", ""}), Json::array());
}

}  // namespace
}  // namespace orvel::multiplayer
