#include "fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvel::testing {

namespace {

using http::find_header;

bool iequals(std::string_view a, std::string_view b) { return http::same_header_name(a, b); }

std::string trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return std::string(text.substr(begin, end - begin));
}

const char* reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            unsigned value = 0;
            auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (ec == std::errc() && end == text.data() + i + 3) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string guess_content_type(const std::filesystem::path& path) {
    const auto ext = path.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt" || ext == ".log") return "text/plain; charset=utf-8";
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".xml" || ext == ".pom") return "application/xml";
    if (ext == ".jar" || ext == ".zip") return "application/java-archive";
    return "application/octet-stream";
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// What a single Range header asks for: nothing usable (serve all), a slice, or unsatisfiable.
struct RangeAsk {
    enum Kind { whole, slice, unsatisfiable } kind = whole;
    std::uint64_t first = 0, last = 0;
};

RangeAsk parse_range(std::string_view header, std::uint64_t length) {
    constexpr std::string_view unit = "bytes=";
    std::string spec = trim(header);
    if (spec.size() <= unit.size() || !iequals(std::string_view(spec).substr(0, unit.size()), unit)) return {};
    std::string_view ask = std::string_view(spec).substr(unit.size());
    if (ask.find(',') != std::string_view::npos) return {};
    auto dash = ask.find('-');
    if (dash == std::string_view::npos) return {};
    auto first_text = trim(ask.substr(0, dash));
    auto last_text = trim(ask.substr(dash + 1));
    RangeAsk out;
    if (first_text.empty()) {
        auto suffix = parse_number(last_text);
        if (!suffix) return {};
        if (*suffix == 0 || length == 0) return {RangeAsk::unsatisfiable};
        out.kind = RangeAsk::slice;
        out.first = length - std::min(*suffix, length);
        out.last = length - 1;
        return out;
    }
    auto first = parse_number(first_text);
    if (!first) return {};
    std::uint64_t last = length == 0 ? 0 : length - 1;
    if (!last_text.empty()) {
        auto parsed = parse_number(last_text);
        if (!parsed || *parsed < *first) return {};
        last = std::min(*parsed, last);
    }
    if (*first >= length) return {RangeAsk::unsatisfiable};
    out.kind = RangeAsk::slice;
    out.first = *first;
    out.last = last;
    return out;
}

}  // namespace

// ---- requests and responses ----

std::string HttpRequest::header(std::string_view name) const { return find_header(headers, name); }

bool HttpRequest::has_header(std::string_view name) const { return http::has_header(headers, name); }

HttpResponse HttpResponse::text(std::string body, int status) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.content_type = "text/plain; charset=utf-8";
    return response;
}

HttpResponse HttpResponse::json(const nlohmann::ordered_json& value, int status) {
    HttpResponse response;
    response.status = status;
    response.body = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    response.content_type = "application/json";
    return response;
}

HttpResponse HttpResponse::redirect(std::string location, int status) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    response.content_type = "text/plain; charset=utf-8";
    return response;
}

HttpResponse HttpResponse::status_only(int status) {
    return text(std::to_string(status) + " " + reason_phrase(status), status);
}

// ---- routes ----

struct RouteHandle::State {
    std::optional<int> fail_status;
    int fail_first_count = 0;
    int fail_first_status = 500;
    std::optional<std::size_t> truncate_at;
    std::optional<std::chrono::milliseconds> stall_for;
    std::size_t stall_after = 0;
    std::chrono::milliseconds delay{0};
    std::size_t trickle_chunk = 0;
    std::chrono::milliseconds trickle_pause{0};
    bool wrong_bytes = false;
    std::optional<std::string> instead;
    std::optional<std::pair<std::string, int>> redirect;
    bool chunked = false;
    bool ranges = false;
    HttpHeaders extra_headers;
    int faults_for = -1;  // requests the faults apply to; -1 = all
    int hits = 0;
};

struct FakeHttpServer::Route {
    std::string method;
    std::string path;
    bool prefix = false;
    HttpHandler handler;
    std::shared_ptr<RouteHandle::State> state;
};

struct FakeHttpServer::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

template <class F>
RouteHandle& RouteHandle::change(F&& apply) {
    std::lock_guard lock(server_->mutex_);
    apply(*state_);
    return *this;
}

template <class F>
RouteHandle& RouteHandle::add_fault(F&& apply) {
    // A new fault applies to every request again until only_first() narrows it.
    return change([&](State& s) {
        apply(s);
        s.faults_for = -1;
    });
}

RouteHandle& RouteHandle::fail_with(int status) {
    return add_fault([&](State& s) { s.fail_status = status; });
}
RouteHandle& RouteHandle::fail_first(int count, int status) {
    return change([&](State& s) {
        s.fail_first_count = s.hits + count;
        s.fail_first_status = status;
    });
}
RouteHandle& RouteHandle::truncate(std::size_t bytes) {
    return add_fault([&](State& s) { s.truncate_at = bytes; });
}
RouteHandle& RouteHandle::stall(std::chrono::milliseconds duration, std::size_t after_bytes) {
    return add_fault([&](State& s) {
        s.stall_for = duration;
        s.stall_after = after_bytes;
    });
}
RouteHandle& RouteHandle::delay(std::chrono::milliseconds duration) {
    return add_fault([&](State& s) { s.delay = duration; });
}
RouteHandle& RouteHandle::trickle(std::size_t chunk, std::chrono::milliseconds pause) {
    return add_fault([&](State& s) {
        s.trickle_chunk = std::max<std::size_t>(chunk, 1);
        s.trickle_pause = pause;
    });
}
RouteHandle& RouteHandle::wrong_bytes() {
    return add_fault([](State& s) { s.wrong_bytes = true; });
}
RouteHandle& RouteHandle::serve_instead(std::string other) {
    return add_fault([&](State& s) { s.instead = std::move(other); });
}
RouteHandle& RouteHandle::redirect(std::string location, int status) {
    return add_fault([&](State& s) { s.redirect = std::make_pair(std::move(location), status); });
}
RouteHandle& RouteHandle::chunked(bool on) {
    return change([&](State& s) { s.chunked = on; });
}
RouteHandle& RouteHandle::ranges(bool on) {
    return change([&](State& s) { s.ranges = on; });
}
RouteHandle& RouteHandle::header(std::string name, std::string value) {
    return change([&](State& s) { s.extra_headers.emplace_back(std::move(name), std::move(value)); });
}
RouteHandle& RouteHandle::only_first(int count) {
    return change([&](State& s) { s.faults_for = s.hits + count; });
}
RouteHandle& RouteHandle::clear_faults() {
    return change([](State& s) {
        State clean;
        clean.ranges = s.ranges;
        clean.chunked = s.chunked;
        clean.extra_headers = std::move(s.extra_headers);
        clean.hits = s.hits;
        s = std::move(clean);
    });
}

int RouteHandle::hits() const {
    std::lock_guard lock(server_->mutex_);
    return state_->hits;
}

// ---- server ----

FakeHttpServer::FakeHttpServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error(std::string("fake server socket: ") + std::strerror(errno));
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 512) != 0) {
        std::string why = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("fake server bind/listen: " + why);
    }
    socklen_t size = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() { stop(); }

std::string FakeHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeHttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

void FakeHttpServer::stop() {
    if (stopping_.exchange(true)) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_)
            if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
        connections.swap(connections_);
    }
    changed_.notify_all();
    for (auto& connection : connections)
        if (connection->thread.joinable()) connection->thread.join();
    ::close(listen_fd_);
    ::close(wake_fd_);
}

void FakeHttpServer::reap_finished() {
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        auto split = std::stable_partition(connections_.begin(), connections_.end(),
                                           [](const auto& c) { return !c->done.load(); });
        std::move(split, connections_.end(), std::back_inserter(finished));
        connections_.erase(split, connections_.end());
    }
    for (auto& connection : finished) connection->thread.join();
}

void FakeHttpServer::accept_loop() {
    while (!stopping_) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, 1000);
        if (stopping_) break;
        reap_finished();
        if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        auto* raw = connection.get();
        std::lock_guard lock(mutex_);
        ++connections_accepted_;
        connections_.push_back(std::move(connection));
        raw->thread = std::thread([this, raw] { serve_connection(raw); });
    }
}

void FakeHttpServer::serve_connection(Connection* connection) {
    std::string buffer;
    while (!stopping_ && handle_one(*connection, buffer)) {
    }
    std::lock_guard lock(mutex_);
    ::close(connection->fd);
    connection->fd = -1;
    connection->done = true;
}

bool FakeHttpServer::pause_for(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

std::shared_ptr<FakeHttpServer::Route> FakeHttpServer::find_route(const HttpRequest& request) const {
    auto method_matches = [&](const Route& route, const std::string& method) {
        return route.method == "*" || route.method == method;
    };
    auto lookup = [&](const std::string& method) -> std::shared_ptr<Route> {
        for (const auto& route : routes_) {
            if (route->prefix || !method_matches(*route, method)) continue;
            const bool whole = route->path.find('?') != std::string::npos;
            if ((whole ? request.target : request.path) == route->path) return route;
        }
        std::shared_ptr<Route> best;
        for (const auto& route : routes_) {
            if (!route->prefix || !method_matches(*route, method)) continue;
            if (request.path.compare(0, route->path.size(), route->path) == 0 &&
                (!best || route->path.size() > best->path.size()))
                best = route;
        }
        return best;
    };
    auto found = lookup(request.method);
    if (!found && request.method == "HEAD") found = lookup("GET");
    return found;
}

// Reads, answers and records one request; false when the connection should close.
bool FakeHttpServer::handle_one(Connection& connection, std::string& buffer) {
    const int fd = connection.fd;
    auto read_more = [&]() {
        char chunk[64 * 1024];
        for (;;) {
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    };

    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > 1024 * 1024 || !read_more()) return false;
    }
    std::string head = buffer.substr(0, head_end);
    buffer.erase(0, head_end + 4);

    HttpRequest request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    {
        std::istringstream first(trim(line));
        std::string version;
        first >> request.method >> request.target >> version;
        if (request.method.empty() || request.target.empty()) return false;
        if (version == "HTTP/1.0") request.headers.emplace_back(":version", version);
    }
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(trim(std::string_view(line).substr(0, colon)),
                                     trim(std::string_view(line).substr(colon + 1)));
    }
    bool http10 = !request.headers.empty() && request.headers.front().first == ":version";
    if (http10) request.headers.erase(request.headers.begin());
    auto query_at = request.target.find('?');
    request.path = request.target.substr(0, query_at);
    if (query_at != std::string::npos) request.query = request.target.substr(query_at + 1);

    if (iequals(request.header("Expect"), "100-continue") &&
        !send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return false;

    if (iequals(request.header("Transfer-Encoding"), "chunked")) {
        for (;;) {
            std::size_t line_end;
            while ((line_end = buffer.find("\r\n")) == std::string::npos)
                if (!read_more()) return false;
            std::size_t size = 0;
            std::string_view size_text(buffer.data(), line_end);
            size_text = size_text.substr(0, size_text.find(';'));
            auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
            if (ec != std::errc() || size > 256 * 1024 * 1024) return false;
            buffer.erase(0, line_end + 2);
            while (buffer.size() < size + 2)
                if (!read_more()) return false;
            request.body.append(buffer, 0, size);
            buffer.erase(0, size + 2);
            if (size == 0) break;
        }
    } else if (auto length = parse_number(request.header("Content-Length"))) {
        while (buffer.size() < *length)
            if (!read_more()) return false;
        request.body = buffer.substr(0, *length);
        buffer.erase(0, *length);
    }

    bool keep_alive = !http10 && !iequals(request.header("Connection"), "close");

    // Record the request and take a snapshot of its route's settings.
    std::shared_ptr<Route> route;
    RouteHandle::State settings;
    bool faults_apply = false;
    int fail_first_status = 0;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        ++active_requests_;
        peak_requests_ = std::max(peak_requests_, active_requests_);
        route = find_route(request);
        if (route) {
            auto& state = *route->state;
            faults_apply = state.faults_for < 0 || state.hits < state.faults_for;
            if (state.hits < state.fail_first_count) fail_first_status = state.fail_first_status;
            ++state.hits;
            settings = state;
        }
    }
    changed_.notify_all();
    struct ActiveGuard {
        FakeHttpServer* server;
        ~ActiveGuard() {
            std::lock_guard lock(server->mutex_);
            --server->active_requests_;
        }
    } active_guard{this};

    HttpResponse response;
    if (!route) {
        response = HttpResponse::status_only(404);
        settings = RouteHandle::State{};
    } else if (fail_first_status) {
        response = HttpResponse::status_only(fail_first_status);
        faults_apply = false;
    } else if (faults_apply && settings.fail_status) {
        response = HttpResponse::status_only(*settings.fail_status);
    } else if (faults_apply && settings.redirect) {
        response = HttpResponse::redirect(settings.redirect->first, settings.redirect->second);
    } else {
        try {
            response = route->handler(request);
        } catch (const std::exception& e) {
            response = HttpResponse::text(std::string("handler threw: ") + e.what(), 500);
        }
    }
    if (!faults_apply) {
        auto keep = std::move(settings);
        settings = RouteHandle::State{};
        settings.ranges = keep.ranges;
        settings.chunked = keep.chunked;
        settings.extra_headers = std::move(keep.extra_headers);
    }

    std::string body = std::move(response.body);
    if (settings.instead) body = *settings.instead;
    if (settings.wrong_bytes)
        for (auto& byte : body) byte = static_cast<char>(byte ^ 0x5A);

    int status = response.status;
    HttpHeaders headers = std::move(response.headers);
    const bool success_with_body = status == 200 && (request.method == "GET" || request.method == "HEAD");
    if (settings.ranges && success_with_body) {
        headers.emplace_back("Accept-Ranges", "bytes");
        if (request.has_header("Range")) {
            auto ask = parse_range(request.header("Range"), body.size());
            if (ask.kind == RangeAsk::slice) {
                status = 206;
                headers.emplace_back("Content-Range", "bytes " + std::to_string(ask.first) + "-" +
                                                          std::to_string(ask.last) + "/" +
                                                          std::to_string(body.size()));
                body = body.substr(ask.first, ask.last - ask.first + 1);
            } else if (ask.kind == RangeAsk::unsatisfiable) {
                status = 416;
                headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
                body.clear();
            }
        }
    }
    for (auto& extra : settings.extra_headers) headers.push_back(extra);

    const bool no_body = request.method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
    std::size_t send_bytes = body.size();
    bool truncated = false;
    if (settings.truncate_at && !no_body) {
        send_bytes = std::min(*settings.truncate_at, body.empty() ? 0 : body.size() - 1);
        truncated = true;
        keep_alive = false;
    }

    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
    if (find_header(headers, "Content-Type").empty() && !response.content_type.empty())
        out += "Content-Type: " + response.content_type + "\r\n";
    if (settings.chunked && !no_body)
        out += "Transfer-Encoding: chunked\r\n";
    else if (status != 204 && status != 304)
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";

    if (settings.delay.count() > 0 && !pause_for(settings.delay)) return false;
    if (!send_all(fd, out)) return false;
    if (no_body) return keep_alive;

    auto send_piece = [&](std::string_view piece) {
        if (piece.empty()) return true;
        if (!settings.chunked) return send_all(fd, piece);
        char size_line[32];
        int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
        return send_all(fd, std::string_view(size_line, static_cast<std::size_t>(n))) && send_all(fd, piece) &&
               send_all(fd, "\r\n");
    };
    std::size_t offset = 0;
    bool stalled = !settings.stall_for;
    while (offset < send_bytes || !stalled) {
        if (!stalled && offset >= std::min(settings.stall_after, send_bytes)) {
            stalled = true;
            if (!pause_for(*settings.stall_for)) return false;
            continue;
        }
        std::size_t limit = send_bytes;
        if (!stalled) limit = std::min(limit, settings.stall_after);
        std::size_t piece = limit - offset;
        if (settings.trickle_chunk) piece = std::min(piece, settings.trickle_chunk);
        if (!send_piece(std::string_view(body).substr(offset, piece))) return false;
        offset += piece;
        if (settings.trickle_chunk && offset < send_bytes && !pause_for(settings.trickle_pause)) return false;
    }
    if (truncated) return false;
    if (settings.chunked && !send_all(fd, "0\r\n\r\n")) return false;
    return keep_alive;
}

RouteHandle FakeHttpServer::add_route(std::string method, std::string path, bool prefix, std::shared_ptr<Route> route) {
    route->method = std::move(method);
    route->path = std::move(path);
    route->prefix = prefix;
    route->state = std::make_shared<RouteHandle::State>();
    std::lock_guard lock(mutex_);
    std::erase_if(routes_, [&](const auto& r) {
        return r->method == route->method && r->path == route->path && r->prefix == route->prefix;
    });
    routes_.push_back(route);
    return RouteHandle(this, route->state);
}

RouteHandle FakeHttpServer::serve(std::string path, std::string body, std::string content_type) {
    auto route = std::make_shared<Route>();
    route->handler = [body = std::move(body), content_type = std::move(content_type)](const HttpRequest&) {
        HttpResponse response;
        response.body = body;
        response.content_type = content_type;
        return response;
    };
    auto handle = add_route("GET", std::move(path), false, std::move(route));
    handle.ranges(true);
    return handle;
}

RouteHandle FakeHttpServer::serve_json(std::string path, const nlohmann::ordered_json& value) {
    return serve(std::move(path), value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                 "application/json");
}

RouteHandle FakeHttpServer::on(std::string method, std::string path, HttpHandler handler) {
    auto route = std::make_shared<Route>();
    route->handler = std::move(handler);
    return add_route(std::move(method), std::move(path), false, std::move(route));
}

RouteHandle FakeHttpServer::on_prefix(std::string method, std::string prefix, HttpHandler handler) {
    auto route = std::make_shared<Route>();
    route->handler = std::move(handler);
    return add_route(std::move(method), std::move(prefix), true, std::move(route));
}

RouteHandle FakeHttpServer::serve_folder(std::string prefix, std::filesystem::path root) {
    auto route = std::make_shared<Route>();
    route->handler = [prefix, root](const HttpRequest& request) {
        namespace fs = std::filesystem;
        const std::string relative = percent_decode(std::string_view(request.path).substr(prefix.size()));
        fs::path rel(relative);
        bool plain = !relative.empty() && !rel.is_absolute();
        for (const auto& part : rel)
            if (part == ".." || part == ".") plain = false;
        std::error_code ec;
        const fs::path base = fs::canonical(root, ec);
        const fs::path target = plain && !ec ? fs::weakly_canonical(base / rel, ec) : fs::path();
        auto [end, _] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
        if (!plain || ec || end != base.end() || !fs::is_regular_file(target, ec))
            return HttpResponse::status_only(404);
        std::ifstream in(target, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        HttpResponse response;
        response.body = content.str();
        response.content_type = guess_content_type(target);
        return response;
    };
    auto handle = add_route("GET", std::move(prefix), true, std::move(route));
    handle.ranges(true);
    return handle;
}

void FakeHttpServer::remove(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    std::erase_if(routes_, [&](const auto& r) { return r->method == method && r->path == path; });
}

std::vector<HttpRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HttpRequest> FakeHttpServer::requests_to(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<HttpRequest> out;
    for (const auto& request : requests_)
        if (request.path == path) out.push_back(request);
    return out;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void FakeHttpServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    peak_requests_ = active_requests_;
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count || stopping_.load(); }) &&
           requests_.size() >= count;
}

std::size_t FakeHttpServer::peak_concurrent_requests() const {
    std::lock_guard lock(mutex_);
    return peak_requests_;
}

std::size_t FakeHttpServer::connection_count() const {
    std::lock_guard lock(mutex_);
    return connections_accepted_;
}

}  // namespace orvel::testing
