#pragma once
// One HTTP client type over libcurl: http and https only, TLS verification always on, redirects
// followed without forwarding secret headers to another host, streamed bodies, time limits per client.
//
// A header whose name or value holds CR, LF or NUL (or whose name is empty or holds a colon) is
// refused before anything is sent: "请求头 NAME 无效: 值含有换行符或空字符".
//
// Redirects (301, 302, 303, 307, 308; at most 20) are followed by the client itself: the headers
// Authorization, x-api-key, Cookie and Proxy-Authorization (any case) are dropped for good as soon as
// a hop leaves the first address's scheme, host and port. 303, and 301/302 after a POST, continue
// as GET without a body. A redirect to any scheme but http or https fails.
// Loopback addresses (127.0.0.0/8, localhost, [::1]) never go through the environment's proxy.
// A Client is cheap to copy and safe to use from many threads at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::http {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);
// Value of the first header of that name; empty when absent.
std::string find_header(const Headers& headers, std::string_view name);
bool has_header(const Headers& headers, std::string_view name);

// A key that the user typed and that goes into a request header as it stands (an API key): refused,
// naming its setting, when it holds a line break or another control character. Every request also
// refuses a header holding CR, LF or NUL, whatever its source; this names the setting where the key
// enters, and also refuses the other control characters, which no key holds.
Result<void> check_header_key(std::string_view setting, std::string_view key);

struct ClientOptions {
    std::string user_agent = "Orvel-Launcher/0.1";
    std::chrono::milliseconds connect_limit = 15s;
    // Whole request, 0 = none.
    std::chrono::milliseconds total_limit = 0ms;
    // Fails when no byte moves either way for this long (while connecting, waiting for the head or
    // reading the body), 0 = none.
    std::chrono::milliseconds idle_limit = 0ms;
    bool follow_redirects = true;
    // Follow a redirect only to an https address; any other is refused as an unsupported protocol
    // (for clients that carry sign-in secrets in their bodies).
    bool https_redirects_only = false;
    // Take the proxy from the environment (http_proxy, https_proxy, no_proxy) as the system's setting.
    bool use_system_proxy = true;
    // Reuse kept-alive connections, DNS answers and TLS sessions through the process-wide cache (for
    // clients used by parallel passes); false = a fresh connection per request, closed after it.
    bool share_connections = true;
};

struct Request {
    std::string method = "GET";
    std::string url{};
    Headers headers{};  // headers named Authorization, x-api-key, Cookie are never sent across hosts
    std::string body{};
    std::optional<std::chrono::milliseconds> total_limit{};  // overrides the client's for this request
    const std::atomic<bool>* cancel = nullptr;             // set => the transfer stops with "已取消"
};

struct Response {
    long status = 0;
    Headers headers;  // of the final response, names as sent
    std::string body;
    std::string effective_url;
    // From send_keeping_status only: why the body could not be read whole after the head arrived
    // (cut off, stalled); `body` is then empty.
    std::optional<std::string> body_failure;
    // First header of that name, case-insensitive; empty when absent.
    std::string header(std::string_view name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

struct StreamHead {
    long status = 0;
    Headers headers;
    std::optional<std::uint64_t> content_length;
    std::string header(std::string_view name) const;
};

// Return false from either callback to stop the transfer (the result is then an error "已中止").
using HeadSink = std::function<bool(const StreamHead&)>;
using ChunkSink = std::function<bool(std::string_view chunk)>;

class Client {
public:
    explicit Client(ClientOptions options = {});
    const ClientOptions& options() const { return options_; }

    // Errors are transport failures only, in the library's words ("Timeout was reached: ...",
    // "Transferred a partial file: ..."), or "已取消" when the request's cancel flag was set; any
    // HTTP status is a Response.
    Result<Response> send(const Request& request) const;
    Result<Response> get(const std::string& url, const Headers& headers = {}) const;
    Result<Response> post_json(const std::string& url, const Json& body, const Headers& headers = {}) const;
    // As send, but once the final answer's head has arrived its status counts: a body that then fails
    // leaves the Response with an empty body and the cause in `body_failure`, so that a refusal whose
    // body is cut off is still the refusal. Fails only when no head arrived.
    Result<Response> send_keeping_status(const Request& request) const;

    // GET that fails unless the status is 2xx ("HTTP {status}") and the body parses as JSON.
    Result<Json> get_json(const std::string& url, const Headers& headers = {}) const;

    // Streams the body to `on_chunk` after `on_head` has seen the status and headers of the final
    // response (redirect hops are not shown). Either sink may be empty.
    Result<StreamHead> stream(const Request& request, const HeadSink& on_head, const ChunkSink& on_chunk) const;

private:
    ClientOptions options_;
};

// The desktop-browser user agent of file downloads and of every request of a game installation.
extern const char* const BROWSER_USER_AGENT;

}  // namespace orvel::http
