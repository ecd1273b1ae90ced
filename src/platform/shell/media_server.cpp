#include "platform/shell/media_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

namespace orvel::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// At most this much per sendfile call, so one large answer does not hold a server thread for long.
constexpr std::size_t CHUNK = 4 * 1024 * 1024;
constexpr unsigned SERVER_THREADS = 2;

Result<std::string> make_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token;
    for (auto b : bytes) {
        token.push_back(HEX[b >> 4]);
        token.push_back(HEX[b & 0xf]);
    }
    return token;
}

// Waits until the socket takes more, for at most the write limit; false when it did not (a paused
// media element stops reading) or the connection failed.
asio::awaitable<bool> wait_writable(tcp::socket& socket, asio::steady_timer& limit,
                                    std::chrono::steady_clock::duration write_limit) {
    using namespace asio::experimental::awaitable_operators;
    limit.expires_after(write_limit);
    auto ready = co_await (socket.async_wait(tcp::socket::wait_write, asio::as_tuple(asio::use_awaitable)) ||
                           limit.async_wait(asio::as_tuple(asio::use_awaitable)));
    co_return ready.index() == 0 && !std::get<0>(std::get<0>(ready));
}

// Bytes of ours (a head, a small body) written straight to the non-blocking socket. Gives whether
// all of it went out.
asio::awaitable<bool> send_bytes(tcp::socket& socket, std::string_view bytes, asio::steady_timer& limit,
                                 std::chrono::steady_clock::duration write_limit) {
    while (!bytes.empty()) {
        ssize_t n = ::send(socket.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) co_return false;
        if (!co_await wait_writable(socket, limit, write_limit)) co_return false;
    }
    co_return true;
}

// A file region straight from the page cache to the non-blocking socket (sendfile): no copy through
// a buffer of ours. A socket that takes nothing for the write limit ends the answer, as does a file
// that shrank or failed under us: the announced length cannot be kept, so the connection ends and the
// client sees a short body. Gives whether the whole region went out.
asio::awaitable<bool> send_region(tcp::socket& socket, const FileRegion& region, asio::steady_timer& limit,
                                  std::chrono::steady_clock::duration write_limit) {
    auto offset = static_cast<off_t>(region.offset);
    std::uint64_t left = region.length;
    while (left > 0) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, CHUNK));
        ssize_t n = ::sendfile(socket.native_handle(), region.file->fd(), &offset, want);
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) co_return false;
        if (!co_await wait_writable(socket, limit, write_limit)) co_return false;
    }
    co_return true;
}

// While corked, the kernel sends only full segments: the head goes out with the body's first bytes,
// and the body's pieces go out without a short segment between them (each short one is another
// packet for the client to take and acknowledge). Uncorking sends what is left at once.
void set_cork(tcp::socket& socket, bool on) {
    const int value = on ? 1 : 0;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// The status line and headers of an answer, as sent.
std::string head_text(const MediaResponse& response, bool send_body, bool keep_alive) {
    const auto status = static_cast<http::status>(response.status);
    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", response.status, std::string_view(http::obsolete_reason(status)));
    for (const auto& [name, value] : response.headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    if (send_body && !response.file && !response.header("Content-Length"))
        head += fmt::format("Content-Length: {}\r\n", response.body.size());
    if (!keep_alive) head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

}  // namespace

struct MediaServer::Impl {
    // Guards `routes`, `base`, `port` and `stream`; never held while a request is handled.
    mutable std::mutex mutex;
    std::shared_ptr<const MediaRoutes> routes;
    StreamHandler stream;
    std::string base;
    std::uint16_t port = 0;
    // Set by start before the first connection is accepted, read by the connections only.
    MediaTimings timings;

    // One event loop per server thread, each connection on one of them for its whole life: a request,
    // its answer and the wait for the next request run on one thread, never handed between threads.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
    std::unique_ptr<tcp::acceptor> acceptor;
    // The server's own threads: request handling reads files, and the GTK main thread must never wait.
    std::vector<std::thread> threads;

    std::shared_ptr<const MediaRoutes> current_routes() const {
        std::lock_guard lock(mutex);
        return routes;
    }

    asio::awaitable<void> accept_loop();
    asio::awaitable<void> serve(tcp::socket socket);
    MediaResponse answer(const http::request<http::string_body>& req, KeptFile& kept);
};

asio::awaitable<void> MediaServer::Impl::accept_loop() {
    for (std::size_t next = 0;; next = (next + 1) % loops.size()) {
        auto& loop = *loops[next];
        auto [ec, socket] = co_await acceptor->async_accept(loop.get_executor(), asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
        if (ec) {
            // Out of descriptors, for instance: wait a moment instead of spinning.
            asio::steady_timer pause(acceptor->get_executor(), std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        // An answer's last piece goes out at once instead of waiting for the client's acknowledgement
        // of the piece before it (an answer's pieces are held together by corking instead), and
        // answers are written straight to the socket, without blocking.
        socket.set_option(tcp::no_delay(true), ec);
        if (!ec) socket.native_non_blocking(true, ec);
        if (ec) continue;  // the socket closes with it
        asio::co_spawn(loop, serve(std::move(socket)), asio::detached);
    }
}

// One request's answer, worked out on the connection's thread (outside the coroutine, whose frame
// g++ 12 misjudges when a try block lives in it).
MediaResponse MediaServer::Impl::answer(const http::request<http::string_body>& req, KeptFile& kept) {
    MediaRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    if (auto it = req.find(http::field::host); it != req.end()) request.host = std::string(it->value());
    if (auto it = req.find(http::field::range); it != req.end()) request.range = std::string(it->value());
    request.kept = &kept;
    auto routes = current_routes();
    if (!routes) return bare_response(503);
    try {
        return handle_media_request(request, *routes);
    } catch (const std::exception&) {
        return bare_response(500);
    }
}

asio::awaitable<void> MediaServer::Impl::serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    asio::steady_timer limit(stream.get_executor());
    KeptFile kept;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(16 * 1024);
        parser.body_limit(64 * 1024);
        // A quiet connection is closed after the idle limit; the media element opens a new one (with
        // a Range) when it needs more.
        stream.expires_after(timings.idle_limit);
        auto [read_error, read_bytes] =
            co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
        if (read_error) break;
        stream.expires_never();
        const auto& req = parser.get();

        MediaResponse response = answer(req, kept);
        const bool send_body = req.method() != http::verb::head;
        const bool keep_alive = req.keep_alive();
        const bool file_body = send_body && response.file && response.file->length > 0;
        const bool text_body = send_body && !response.file && !response.body.empty();
        // A paused media element stops reading; a write that makes no progress for the write limit
        // ends the connection.
        auto& out = stream.socket();
        // (Named, not a temporary inside the co_await: g++ 12 mishandles those.)
        const std::string head = head_text(response, send_body, keep_alive);
        const bool corked = file_body || text_body;
        if (corked) set_cork(out, true);
        bool sent = co_await send_bytes(out, head, limit, timings.write_limit);
        if (sent && file_body) sent = co_await send_region(out, *response.file, limit, timings.write_limit);
        else if (sent && text_body) sent = co_await send_bytes(out, response.body, limit, timings.write_limit);
        if (corked && sent) set_cork(out, false);
        if (!sent || !keep_alive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return;
}

MediaServer::MediaServer() : impl_(std::make_unique<Impl>()) {}

MediaServer::~MediaServer() { stop(); }

Result<void> MediaServer::start(AssetScope assets, MediaTimings timings) {
    stop();
    impl_->timings = timings;
    auto token = make_token();
    if (!token) return fail("启动媒体服务失败: " + token.error().message);
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (unsigned i = 0; i < SERVER_THREADS; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    auto acceptor = std::make_unique<tcp::acceptor>(*loops.front());
    beast::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("启动媒体服务失败: " + ec.message());
    std::uint16_t port = acceptor->local_endpoint(ec).port();
    if (ec) return fail("启动媒体服务失败: " + ec.message());

    {
        std::lock_guard lock(impl_->mutex);
        auto routes = std::make_shared<MediaRoutes>();
        routes->host = fmt::format("127.0.0.1:{}", port);
        routes->token = *token;
        routes->assets = std::move(assets);
        routes->stream = impl_->stream;
        impl_->routes = std::move(routes);
        impl_->port = port;
        impl_->base = fmt::format("http://127.0.0.1:{}/{}", port, *token);
    }
    impl_->loops = std::move(loops);
    impl_->acceptor = std::move(acceptor);
    asio::co_spawn(*impl_->loops.front(), impl_->accept_loop(), asio::detached);
    for (auto& loop : impl_->loops) {
        // A loop without a connection yet keeps waiting for one.
        impl_->keep_running.push_back(asio::make_work_guard(*loop));
        impl_->threads.emplace_back([io = loop.get()] {
            for (;;) {
                try {
                    io->run();
                    return;
                } catch (const std::exception& e) {
                    // A handler that threw: log and keep serving the other connections.
                    fmt::print(stderr, "[media] {}\n", e.what());
                }
            }
        });
    }
    return {};
}

void MediaServer::stop() {
    if (impl_->loops.empty()) return;
    asio::post(*impl_->loops.front(), [acceptor = impl_->acceptor.get()] {
        beast::error_code ignored;
        acceptor->close(ignored);
    });
    for (auto& loop : impl_->loops) loop->stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
    impl_->keep_running.clear();
    // Destroying the loops destroys every suspended connection and closes its socket.
    impl_->acceptor.reset();
    impl_->loops.clear();
    std::lock_guard lock(impl_->mutex);
    impl_->routes.reset();
    impl_->base.clear();
    impl_->port = 0;
}

void MediaServer::set_stream_handler(StreamHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->stream = handler;
    if (impl_->routes) {
        auto routes = std::make_shared<MediaRoutes>(*impl_->routes);
        routes->stream = std::move(handler);
        impl_->routes = std::move(routes);
    }
}

std::string MediaServer::base_url() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->base;
}

std::uint16_t MediaServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->port;
}

}  // namespace orvel::shell
