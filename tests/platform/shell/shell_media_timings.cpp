// The media server closes quiet connections by the limits it is started with, not by built-in ones: a
// fresh connection that never asks, a kept-alive one after its answer, and an answer nobody reads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/shell/media_server.h"
#include "support/temp_home.h"

namespace orvel::shell {
namespace {

using namespace std::chrono_literals;
using orvel::testing::TempDir;

// The asset address of a local path, as the page builds it.
std::string url_path(const std::string& path) { return asset_url("", path).substr(std::string("/asset/").size()); }

// Far below the production limits (a minute and more) and far above a short limit on a busy machine.
constexpr int CLOSE_WAIT_MS = 30'000;

struct Connection {
    int fd = -1;
    explicit Connection(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    bool connected = false;

    void send_text(const std::string& text) const { ASSERT_EQ(::send(fd, text.data(), text.size(), 0), ssize_t(text.size())); }

    // Everything the server sends until it closes its side; false when it keeps the connection open
    // for longer than CLOSE_WAIT_MS.
    bool read_until_closed(std::string& out) const {
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, CLOSE_WAIT_MS) <= 0) return false;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
};

class MediaIdleLimit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start(AssetScope({dir.path()}), {.idle_limit = 200ms, .write_limit = 200ms})); }
    TempDir dir;
    MediaServer server;
};

TEST_F(MediaIdleLimit, ClosesAConnectionThatNeverAsks) {
    Connection c(server.port());
    ASSERT_TRUE(c.connected);
    std::string got;
    EXPECT_TRUE(c.read_until_closed(got)) << "still open after " << CLOSE_WAIT_MS << " ms";
    EXPECT_EQ(got, "");
}

TEST_F(MediaIdleLimit, ClosesAKeptAliveConnectionAfterItsAnswer) {
    Connection c(server.port());
    ASSERT_TRUE(c.connected);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // A kept-alive request for a file that is not there: answered, then the connection waits.
    c.send_text("GET " + server.base_url().substr(("http://" + host).size()) +
                "/asset/%2Fnowhere.png HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    std::string got;
    EXPECT_TRUE(c.read_until_closed(got)) << "still open after " << CLOSE_WAIT_MS << " ms";
    EXPECT_EQ(got.rfind("HTTP/1.1 ", 0), 0u) << got;
    EXPECT_EQ(got.find("Connection: close"), std::string::npos) << "closed for its answer, not for idling: " << got;
}

// A client that stops reading (a paused media element) does not hold its answer open for good: once
// no byte has gone out for the write limit, the server ends the connection short of the body.
TEST_F(MediaIdleLimit, EndsAnAnswerTheClientStopsReading) {
    const auto big = dir.path() / "big.mkv";
    dir.write("big.mkv", "");
    std::filesystem::resize_file(big, 256ull << 20);
    Connection c(server.port());
    ASSERT_TRUE(c.connected);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    c.send_text("GET " + server.base_url().substr(("http://" + host).size()) + "/asset/" +
                url_path(big.string()) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    // The stall itself: nothing is read for five times the write limit.
    std::this_thread::sleep_for(1s);
    std::string got;
    EXPECT_TRUE(c.read_until_closed(got)) << "still open after " << CLOSE_WAIT_MS << " ms";
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 200);
    EXPECT_LT(got.size(), std::size_t(256) << 20);
}

}  // namespace
}  // namespace orvel::shell
