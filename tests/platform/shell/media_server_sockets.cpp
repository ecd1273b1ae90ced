// The media server over real loopback sockets: the base address, ranges and large bodies on the wire,
// kept-alive connections, the Host check, a stream handler registered after start, and stop().
#include <filesystem>
#include <random>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "platform/shell/media_server.h"
#include "support/temp_home.h"

namespace orvel::shell {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using orvel::testing::TempDir;

// One kept-alive client connection.
class Client {
public:
    explicit Client(std::uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    }
    http::response<http::string_body> send(http::verb method, std::string target, std::string host,
                                           std::optional<std::string> range = std::nullopt) {
        http::request<http::empty_body> req{method, target, 11};
        req.set(http::field::host, host);
        if (range) req.set(http::field::range, *range);
        http::write(socket_, req);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        if (method == http::verb::head) parser.skip(true);
        http::read(socket_, buffer_, parser);
        return parser.release();
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

std::string random_bytes(std::size_t n) {
    std::mt19937 gen(7);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

TEST(MediaServerSockets, ServesRangesAndLargeBodiesOverLoopback) {
    TempDir dir;
    // Larger than one write piece and not a multiple of it, so the piecewise sending is exercised.
    std::string big = random_bytes(3 * 1024 * 1024 + 12345);
    auto movie = dir.write("data/.orvel_background.mp4", big);

    MediaServer server;
    EXPECT_EQ(server.base_url(), "");
    ASSERT_TRUE(server.start(AssetScope({dir.path() / "data"})));
    std::uint16_t port = server.port();
    std::string host = "127.0.0.1:" + std::to_string(port);
    std::string base = server.base_url();
    ASSERT_EQ(base.rfind("http://" + host + "/", 0), 0u) << base;
    std::string token = base.substr(("http://" + host + "/").size());
    EXPECT_GE(token.size(), 32u);
    EXPECT_EQ(token.find('/'), std::string::npos);

    std::string target = asset_url(base, movie).substr(("http://" + host).size());
    Client client(port);
    auto whole = client.send(http::verb::get, target, host);
    EXPECT_EQ(whole.result_int(), 200u);
    EXPECT_EQ(whole[http::field::content_type], "video/mp4");
    EXPECT_TRUE(whole.body() == big) << "body of " << whole.body().size() << " bytes differs";

    // Same connection: kept alive.
    auto part = client.send(http::verb::get, target, host, "bytes=1000000-1000099");
    EXPECT_EQ(part.result_int(), 206u);
    EXPECT_EQ(part[http::field::content_range], "bytes 1000000-1000099/" + std::to_string(big.size()));
    EXPECT_EQ(part.body(), big.substr(1000000, 100));

    auto head = client.send(http::verb::head, target, host);
    EXPECT_EQ(head.result_int(), 200u);
    EXPECT_EQ(head[http::field::content_length], std::to_string(big.size()));

    // And after a HEAD the connection still frames the next answer right.
    auto past = client.send(http::verb::get, target, host, "bytes=" + std::to_string(big.size()) + "-");
    EXPECT_EQ(past.result_int(), 416u);

    EXPECT_EQ(Client(port).send(http::verb::get, target, "localhost:" + std::to_string(port)).result_int(), 403u);
    EXPECT_EQ(Client(port).send(http::verb::get, target.substr(1 + token.size()), host).result_int(), 404u);
    EXPECT_EQ(Client(port).send(http::verb::post, target, host).result_int(), 405u);

    server.set_stream_handler([](const MediaRequest&, std::string_view path) {
        MediaResponse r;
        r.status = 200;
        r.headers = {{"Content-Type", "text/plain"}};
        r.body = std::string(path);
        return r;
    });
    auto streamed = Client(port).send(http::verb::get, "/" + token + "/stream/List/a%20b.mp3", host);
    EXPECT_EQ(streamed.result_int(), 200u);
    EXPECT_EQ(streamed.body(), "/List/a%20b.mp3");

    server.stop();
    EXPECT_EQ(server.base_url(), "");
    asio::io_context io;
    tcp::socket probe(io);
    beast::error_code ec;
    probe.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
    EXPECT_TRUE(ec) << "the port is closed after stop";
}

TEST(MediaServerSockets, EachStartMakesANewToken) {
    TempDir dir;
    MediaServer server;
    ASSERT_TRUE(server.start(AssetScope({dir.path()})));
    std::string first = server.base_url();
    ASSERT_TRUE(server.start(AssetScope({dir.path()})));
    std::string second = server.base_url();
    EXPECT_NE(first, second);
    auto token_of = [](const std::string& base) { return base.substr(base.rfind('/') + 1); };
    EXPECT_NE(token_of(first), token_of(second));
}

}  // namespace
}  // namespace orvel::shell
