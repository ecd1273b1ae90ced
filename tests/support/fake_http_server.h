#pragma once
// A loopback HTTP/1.1 server for tests: listens on 127.0.0.1 at a free port, answers routes with
// static bodies, handlers or a folder tree, records every request, and injects faults on demand.
//
//   FakeHttpServer server;
//   server.serve("/v1/manifest.json", manifest_text, "application/json");
//   server.serve("/files/client.jar", jar_bytes).truncate(100).only_first(1);  // first fetch cut short
//   server.on("POST", "/token", [](const HttpRequest& r) { return HttpResponse::json({{"ok", true}}); });
//   server.on_prefix("GET", "/maven/", handler);                              // any path below /maven/
//   server.serve_folder("/assets/", temp.path());                             // files read per request
//   client.get(server.url("/v1/manifest.json"));
//   EXPECT_EQ(server.requests_to("/files/client.jar").size(), 2);
//
// Routing: a request matches an exact route for its method and path (the target without its query;
// a route path holding '?' matches the whole target instead), else the longest prefix route. Method
// "*" matches any method. HEAD falls back to the GET route and answers its headers without a body.
// Registering the same method and path again replaces the route. Unmatched requests get 404.
//
// Static bodies and folder files answer single byte ranges ("Range: bytes=a-b", "a-", "-n") with 206
// and Content-Range, and 416 for a range past the end; multi-range requests get the whole body (200).
// Handler routes do not apply ranges unless `.ranges(true)` is set.
//
// Connections are kept alive (HTTP/1.1), one thread each, so any number of parallel fetches work.
// The destructor stops the server at once, also while connections are stalled or trickling.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http.h"

namespace orvel::testing {

using HttpHeaders = http::Headers;

// One request as it arrived.
struct HttpRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::string path;    // target without the query
    std::string query;   // after '?', without it; empty when absent
    HttpHeaders headers;
    std::string body;
    // First header of that name, case-insensitive; empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;  // Content-Length is added by the server; Content-Type defaults below
    std::string body;
    std::string content_type = "application/octet-stream";

    static HttpResponse text(std::string body, int status = 200);
    static HttpResponse json(const nlohmann::ordered_json& value, int status = 200);
    // Location header, empty body.
    static HttpResponse redirect(std::string location, int status = 302);
    static HttpResponse status_only(int status);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class FakeHttpServer;

// Settings of one route; every setter returns the handle for chaining and takes effect for the next
// request. Faults combine (e.g. a trickle that is also truncated). A handle may be kept and changed
// between requests while its server lives; registering the route again gives a new handle.
class RouteHandle {
public:
    // Answers `status` (with a short text body) instead of the route's response.
    RouteHandle& fail_with(int status);
    // The next `count` requests answer `status`, later ones the route's response.
    RouteHandle& fail_first(int count, int status = 500);
    // Announces the full Content-Length but sends only the first `bytes` bytes of the body (at most
    // length - 1), then closes the connection.
    RouteHandle& truncate(std::size_t bytes);
    // Sends the headers and the first `after_bytes` body bytes, then nothing for `duration`, then the
    // rest (unless the client has gone or the server stops first).
    RouteHandle& stall(std::chrono::milliseconds duration, std::size_t after_bytes = 0);
    // Waits `duration` before sending anything at all (no status line, no headers).
    RouteHandle& delay(std::chrono::milliseconds duration);
    // Sends the body in pieces of `chunk` bytes with `pause` between them.
    RouteHandle& trickle(std::size_t chunk, std::chrono::milliseconds pause);
    // Serves content of the same length whose every byte differs from the route's body.
    RouteHandle& wrong_bytes();
    // Serves `other` instead of the route's body (any length).
    RouteHandle& serve_instead(std::string other);
    // Answers with a redirect to `location` (absolute, or a path on this server).
    RouteHandle& redirect(std::string location, int status = 302);
    // Sends the body with Transfer-Encoding: chunked and no Content-Length.
    RouteHandle& chunked(bool on = true);
    // Byte ranges on or off for this route.
    RouteHandle& ranges(bool on);
    // Adds a response header.
    RouteHandle& header(std::string name, std::string value);
    // Faults (fail_with, truncate, stall, delay, trickle, wrong_bytes, serve_instead, redirect) apply
    // to the next `count` requests only (counted from this call); later ones get the plain response.
    // Setting a fault afterwards makes the faults apply to every request again.
    RouteHandle& only_first(int count);
    // Removes every fault and any fail_first count (ranges, chunked and headers stay).
    RouteHandle& clear_faults();
    // Requests this route has seen so far.
    int hits() const;

private:
    friend class FakeHttpServer;
    struct State;
    RouteHandle(FakeHttpServer* server, std::shared_ptr<State> state) : server_(server), state_(std::move(state)) {}
    template <class F>
    RouteHandle& change(F&& apply);
    template <class F>
    RouteHandle& add_fault(F&& apply);
    FakeHttpServer* server_;
    std::shared_ptr<State> state_;
};

class FakeHttpServer {
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string base_url() const;
    // base_url() + path (path starts with '/').
    std::string url(std::string_view path) const;

    // GET (and HEAD) of `path` answers `body`.
    RouteHandle serve(std::string path, std::string body, std::string content_type = "application/octet-stream");
    RouteHandle serve_json(std::string path, const nlohmann::ordered_json& value);
    // `method` and exact `path` answered by `handler` (called on the connection's thread; it may block).
    RouteHandle on(std::string method, std::string path, HttpHandler handler);
    // Any path that starts with `prefix`.
    RouteHandle on_prefix(std::string method, std::string prefix, HttpHandler handler);
    // GET/HEAD of prefix + relative path answers the file root/relative path (read at request time;
    // "..", absolute parts and symbolic links out of `root` get 404). `prefix` should end in '/'.
    RouteHandle serve_folder(std::string prefix, std::filesystem::path root);
    // Removes the route registered for `method` and `path` (exact or prefix).
    void remove(const std::string& method, const std::string& path);

    // Every request so far, in arrival order (a copy).
    std::vector<HttpRequest> requests() const;
    // Requests whose path (without query) equals `path`.
    std::vector<HttpRequest> requests_to(std::string_view path) const;
    std::size_t request_count() const;
    void clear_requests();
    // Waits until at least `count` requests have arrived; false on time-out.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Most requests that were being answered at the same moment, since start or clear_requests().
    std::size_t peak_concurrent_requests() const;
    // Connections accepted so far (to see keep-alive reuse).
    std::size_t connection_count() const;

    // Stops accepting, closes every connection and joins the threads (also done by the destructor).
    void stop();

private:
    friend class RouteHandle;
    struct Route;
    struct Connection;

    void accept_loop();
    void serve_connection(Connection* connection);
    bool handle_one(Connection& connection, std::string& buffer);
    std::shared_ptr<Route> find_route(const HttpRequest& request) const;
    RouteHandle add_route(std::string method, std::string path, bool prefix, std::shared_ptr<Route> route);
    // Sleeps up to `duration`; false when the server is stopping.
    bool pause_for(std::chrono::milliseconds duration) const;
    void reap_finished();

    int listen_fd_ = -1;
    int wake_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;

    // Guards routes_, requests_, connections_, the route states and the request counters.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Route>> routes_;
    std::vector<HttpRequest> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::size_t active_requests_ = 0;
    std::size_t peak_requests_ = 0;
    std::size_t connections_accepted_ = 0;
};

}  // namespace orvel::testing
