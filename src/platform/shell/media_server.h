#pragma once
// The loopback media server. WebKitGTK's media stack plays only http(s) and file sources, not custom
// URI schemes, so local audio, video and pictures reach the page over
//
//     http://127.0.0.1:<random port>/<token>/asset/<percent-encoded absolute path>
//     http://127.0.0.1:<random port>/<token>/stream/<music library path, percent-encoded segments>
//
// where <token> is an unguessable value made afresh on every run. A request is answered only when its
// Host header is exactly "127.0.0.1:<port>" (so a page of another site cannot reach the server through
// a rebound DNS name) and its first path segment is the token. GET and HEAD only; single byte ranges;
// bodies are streamed from the open file, never read whole.
//
// Request handling is a pure function of the request (`handle_media_request`, media_request.h), so it
// is tested without sockets or a window; `MediaServer` only carries requests and responses over
// Boost.Beast.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/shell/asset_scope.h"
#include "platform/shell/media_request.h"
#include "platform/timings.h"

namespace orvel::shell {

class MediaServer {
public:
    MediaServer();
    ~MediaServer();  // stops the server
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // Binds 127.0.0.1 on a port the system picks, makes a fresh token and starts serving on threads
    // of its own, closing connections by the time limits given. Fails with "启动媒体服务失败: <cause>"
    // when the socket cannot be set up.
    Result<void> start(AssetScope assets, MediaTimings timings = {});
    // Closes the listening socket and every connection, and joins the threads. Safe to call twice.
    void stop();

    // Any thread, before or after start: registers (or replaces) the `stream` handler.
    void set_stream_handler(StreamHandler handler);

    // "http://127.0.0.1:<port>/<token>", no trailing slash; "" when not running.
    std::string base_url() const;
    std::uint16_t port() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvel::shell
