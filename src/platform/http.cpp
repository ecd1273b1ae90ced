#include "platform/http.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/curl_api.h"
#include "platform/text.h"
#include "platform/url.h"

namespace orvel::http {

const char* const BROWSER_USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

namespace {

constexpr int MAX_REDIRECTS = 20;
constexpr const char* CANCELLED = "已取消";
constexpr const char* STOPPED = "已中止";

// Headers that carry credentials: sent to the host they were meant for and never to another.
bool is_secret_header(std::string_view name) {
    for (std::string_view secret : {"Authorization", "x-api-key", "Cookie", "Proxy-Authorization"})
        if (same_header_name(name, secret)) return true;
    return false;
}

// A line break in a header line ends it, and what follows arrives as a header (or a body) of the
// caller's choosing; a NUL cuts the line short, since libcurl takes it as a C string. Neither reaches
// the wire, whoever passes it. The value is never named: it may be a key.
constexpr std::string_view LINE_BREAKING("\r\n\0", 3);

Result<void> check_header_lines(const ClientOptions& options, const Headers& headers) {
    for (const auto& [name, value] : headers) {
        if (name.empty() || name.find_first_of(LINE_BREAKING) != std::string::npos || name.find(':') != std::string::npos)
            return fail("请求头无效: 名称为空或含有冒号、换行符或空字符");
        if (value.find_first_of(LINE_BREAKING) != std::string::npos)
            return fail(fmt::format("请求头 {} 无效: 值含有换行符或空字符", name));
    }
    if (options.user_agent.find_first_of(LINE_BREAKING) != std::string::npos)
        return fail("请求头 User-Agent 无效: 值含有换行符或空字符");
    return {};
}

// The library is opened by the first request, not by building a client (see curl_api.h).
const CurlApi& curl() { return curl_api(); }

// A transfer pair: a multi handle (which owns the connection cache) driving one easy handle.
struct Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
};

Handles make_handles() {
    Handles h{curl().multi_init(), curl().easy_init()};
    // Idle connections kept per pair: enough for a host and its mirror, few enough that a wide pool
    // stays far below the descriptor limit.
    if (h.multi) curl().multi_setopt(h.multi, CURLMOPT_MAXCONNECTS, 4L);
    return h;
}

void free_handles(Handles h) {
    if (h.easy) curl().easy_cleanup(h.easy);
    if (h.multi) curl().multi_cleanup(h.multi);
}

// Process-wide reuse of connections, DNS answers and TLS sessions for clients that share.
//
// DNS answers and TLS sessions sit in one CURLSH guarded by a mutex per kind of data. Connections are
// not put in the share: libcurl does not support using one connection cache from concurrent threads.
// Instead, finished transfer pairs go back to a pool and keep their live connections, so the next
// request to the same host on any thread picks up a warm connection. A pair is used by one thread at
// a time, so no connection is ever touched by two threads at once.
class ShareCache {
public:
    static ShareCache& instance() {
        // Never destroyed: requests on other threads may still run while the process exits.
        static ShareCache* cache = new ShareCache();
        return *cache;
    }

    CURLSH* share() const { return share_; }

    Handles acquire() {
        {
            std::lock_guard lock(pool_mutex_);
            if (!idle_.empty()) {
                Handles h = idle_.back();
                idle_.pop_back();
                return h;
            }
        }
        return make_handles();
    }

    void release(Handles h) {
        {
            std::lock_guard lock(pool_mutex_);
            if (idle_.size() < MAX_IDLE) {
                idle_.push_back(h);
                return;
            }
        }
        free_handles(h);
    }

private:
    // Enough for the widest parallel download pass to find a warm connection per worker.
    static constexpr std::size_t MAX_IDLE = 64;

    ShareCache() {
        share_ = curl().share_init();
        curl().share_setopt(share_, CURLSHOPT_LOCKFUNC, &ShareCache::lock);
        curl().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ShareCache::unlock);
        curl().share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<ShareCache*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<ShareCache*>(self)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        auto i = static_cast<std::size_t>(data);
        return i < CURL_LOCK_DATA_LAST ? i : 0;
    }

    CURLSH* share_ = nullptr;
    // One mutex per kind of shared data; each guards that part of the share while libcurl uses it.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    // Guards idle_, the transfer pairs waiting for their next request.
    std::mutex pool_mutex_;
    std::vector<Handles> idle_;
};

// The handles for one request: from the shared pool (and back to it) or private ones.
class HandleLease {
public:
    explicit HandleLease(bool shared) : shared_(shared) {
        handles_ = shared ? ShareCache::instance().acquire() : make_handles();
    }
    ~HandleLease() {
        if (!shared_ || !handles_.multi || !handles_.easy) {
            free_handles(handles_);
            return;
        }
        // Drop the pointers into this request's state before the pair waits for its next use.
        curl().easy_reset(handles_.easy);
        ShareCache::instance().release(handles_);
    }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    bool ok() const { return handles_.multi && handles_.easy; }
    CURLM* multi() const { return handles_.multi; }
    CURL* easy() const { return handles_.easy; }

private:
    bool shared_;
    Handles handles_;
};

struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl().url_cleanup(url); }
};

// Scheme, host and port of an address, lower-cased, to tell whether a redirect leaves its host.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl().url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl().free(text);
    return ascii_lower(out);
}

std::optional<Origin> origin_of(const std::string& address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
    if (curl().url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return Origin{url_part(url.get(), CURLUPART_SCHEME), url_part(url.get(), CURLUPART_HOST),
                  url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// Resolves a Location value against the address that answered with it.
Result<std::string> resolve_location(const std::string& base, const std::string& location) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
    CURLUcode code = curl().url_set(url.get(), CURLUPART_URL, base.c_str(), 0);
    if (code == CURLUE_OK) code = curl().url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    if (code != CURLUE_OK) return fail(fmt::format("{}: {}", curl().url_strerror(code), location));
    char* text = nullptr;
    if (curl().url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return fail(fmt::format("{}: {}", curl().url_strerror(CURLUE_MALFORMED_INPUT), location));
    std::string out(text);
    curl().free(text);
    return out;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one transfer (one hop of a request), shared with libcurl's callbacks.
struct Transfer {
    const HeadSink* on_head = nullptr;
    const ChunkSink* on_chunk = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool follow_redirects = true;

    StreamHead head;
    bool head_done = false;      // a final (non-1xx) header block has ended
    bool redirecting = false;    // this hop answered with a redirect that will be followed
    bool stopped = false;        // a sink asked to stop
    bool cancelled = false;

    // The idle limit: the last moment a byte moved either way, and whether the limit ended it.
    std::chrono::milliseconds idle_limit{0};
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    curl_off_t last_down = 0, last_up = 0;
    bool idle_expired = false;

    void touch() { last_activity = std::chrono::steady_clock::now(); }

    bool idle_over() {
        if (idle_limit.count() > 0 && std::chrono::steady_clock::now() - last_activity > idle_limit)
            idle_expired = true;
        return idle_expired;
    }

    bool is_cancelled() {
        if (cancel && cancel->load()) cancelled = true;
        return cancelled;
    }

    // Called at the end of the final header block; false stops the transfer.
    bool finish_head() {
        head_done = true;
        if (auto length = find_header(head.headers, "Content-Length"); !length.empty()) {
            std::uint64_t value = 0;
            auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
            if (ec == std::errc() && end == length.data() + length.size()) head.content_length = value;
        }
        redirecting = follow_redirects && is_redirect(head.status) && has_header(head.headers, "Location");
        if (redirecting) return true;
        if (on_head && *on_head && !(*on_head)(head)) {
            stopped = true;
            return false;
        }
        return true;
    }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t.is_cancelled()) return 0;
    t.touch();
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new header block: 1xx interim answers come before the final one.
        t.head = StreamHead{};
        t.head_done = false;
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            try {
                t.head.status = std::stol(std::string(line.substr(space + 1, 3)));
            } catch (const std::exception&) {
            }
        }
        return bytes;
    }
    if (line.empty()) {
        if (t.head.status >= 200 && !t.head_done && !t.finish_head()) return 0;
        return bytes;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t.head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t.is_cancelled()) return CURL_WRITEFUNC_ERROR;
    t.touch();
    if (t.redirecting || bytes == 0) return bytes;
    if (t.on_chunk && *t.on_chunk && !(*t.on_chunk)(std::string_view(data, bytes))) {
        t.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Called by libcurl while data moves; silence is caught by the transfer loop as well.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.is_cancelled()) return 1;
    if (down != t.last_down || up != t.last_up) {
        t.last_down = down;
        t.last_up = up;
        t.touch();
    }
    return t.idle_over() ? 1 : 0;
}

// How long the transfer loop sleeps at most between looks at the cancel flag and the idle limit.
constexpr int POLL_MS = 50;

// Drives one transfer to its end. Done here rather than with curl_easy_perform, which sleeps up to
// a second between callbacks while a server is silent: a cancel or an idle limit must act at once.
Result<CURLcode> run_transfer(CURLM* multi, CURL* easy, Transfer& t) {
    if (CURLMcode added = curl().multi_add_handle(multi, easy); added != CURLM_OK)
        return fail(curl().multi_strerror(added));
    std::optional<CURLcode> done;
    CURLMcode trouble = CURLM_OK;
    for (;;) {
        int running = 0;
        trouble = curl().multi_perform(multi, &running);
        if (trouble != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl().multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) done = message->data.result;
        if (done || running == 0) break;
        if (t.is_cancelled() || t.idle_over()) {
            done = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        trouble = curl().multi_poll(multi, nullptr, 0, POLL_MS, nullptr);
        if (trouble != CURLM_OK) break;
    }
    curl().multi_remove_handle(multi, easy);
    if (trouble != CURLM_OK) return fail(curl().multi_strerror(trouble));
    return done.value_or(CURLE_OK);
}

std::string library_error(CURLcode code, const char* detail) {
    std::string words = curl().easy_strerror(code);
    std::string extra = detail ? detail : "";
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
    if (extra.empty() || extra == words) return words;
    return fmt::format("{}: {}", words, extra);
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
    return ascii_iequal(a, b);
}

std::string find_header(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (same_header_name(key, name)) return value;
    return {};
}

bool has_header(const Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_header_name(h.first, name); });
}

std::string Response::header(std::string_view name) const { return find_header(headers, name); }
std::string StreamHead::header(std::string_view name) const { return find_header(headers, name); }

Client::Client(ClientOptions options) : options_(std::move(options)) {}

namespace {

struct Hop {
    std::string method;
    std::string url;
    Headers headers;
    std::string body;
};

using Clock = std::chrono::steady_clock;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The method and its body: a body goes with every method but GET and HEAD that has one, and with
// POST, PUT and PATCH even when empty.
void set_method(CURL* h, const Hop& hop) {
    if (hop.method == "GET") {
        curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD") {
        curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH" || !hop.body.empty()) {
            curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
            curl().easy_setopt(h, CURLOPT_POSTFIELDS, hop.body.data());
        }
        if (hop.method != "POST") curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
}

// The hop's header lines, which must outlive its transfer.
HeaderList header_lines(const Headers& headers) {
    HeaderList list;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl().slist_append(list.get(), line.c_str());
        if (next) {
            list.release();
            list.reset(next);
        }
    };
    for (const auto& [name, value] : headers)
        append(value.empty() ? name + ";" : name + ": " + value);
    // No "Expect: 100-continue" round trip before bodies.
    if (!has_header(headers, "Expect")) append("Expect:");
    return list;
}

// Sets one hop up on a reset handle: the address, http and https only, TLS verified, the time left of
// the request's limit, the proxy, the method and the headers.
Result<HeaderList> set_up_hop(CURL* h, const ClientOptions& options, const Hop& hop,
                              const std::optional<Clock::time_point>& deadline, char* error_buffer) {
    curl().easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl().easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()));
    curl().easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.share_connections) curl().easy_setopt(h, CURLOPT_SHARE, ShareCache::instance().share());

    if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return fail(curl().easy_strerror(CURLE_OPERATION_TIMEDOUT));
        curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }

    const auto origin = origin_of(hop.url);
    // Loopback services (local daemons, test fakes) are never reached through a proxy.
    if (!options.use_system_proxy || (origin && url::is_loopback_host(origin->host)))
        curl().easy_setopt(h, CURLOPT_PROXY, "");

    set_method(h, hop);
    HeaderList lines = header_lines(hop.headers);
    curl().easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());
    return lines;
}

// Hands the transfer's state to libcurl's callbacks.
void watch_transfer(CURL* h, Transfer& transfer) {
    curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl().easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl().easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
}

// How one hop's transfer ended: a cancel, a sink's stop, the idle limit or the library's cause fails
// the request; a response without a final header block (should not happen with http) is taken as is.
Result<void> check_hop_end(CURL* h, CURLcode code, Transfer& transfer, const Request& request,
                           const ClientOptions& options, const char* error_buffer) {
    if (transfer.cancelled || (request.cancel && request.cancel->load() && code != CURLE_OK))
        return fail(CANCELLED);
    if (transfer.stopped) return fail(STOPPED);
    if (transfer.idle_expired)
        return fail(fmt::format("{}: Operation too slow, no data received for {} milliseconds",
                                curl().easy_strerror(CURLE_OPERATION_TIMEDOUT), options.idle_limit.count()));
    if (code != CURLE_OK) return fail(library_error(code, error_buffer));
    if (!transfer.head_done) {
        long status = 0;
        curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        transfer.head.status = status;
        if (!transfer.finish_head()) return fail(STOPPED);
    }
    return {};
}

// The hop a redirect answer leads to: its address, the method and body a browser would send there,
// and only the headers that may go to that origin.
Result<void> next_hop(const ClientOptions& options, Hop& hop, const StreamHead& answer) {
    ORVEL_TRY(next_url, resolve_location(hop.url, answer.header("Location")));
    const auto origin = origin_of(hop.url);
    const auto next_origin = origin_of(next_url);
    if (options.https_redirects_only && (!next_origin || next_origin->scheme != "https"))
        return fail(library_error(CURLE_UNSUPPORTED_PROTOCOL, "redirect to an address that is not https refused"));
    // Credentials belong to the host they were given for; any other origin loses them for good.
    if (!next_origin || !origin || *next_origin != *origin)
        std::erase_if(hop.headers, [](const auto& header) { return is_secret_header(header.first); });
    const long status = answer.status;
    if (status == 303 && hop.method != "HEAD") {
        hop.method = "GET";
    } else if ((status == 301 || status == 302) && hop.method == "POST") {
        hop.method = "GET";
    }
    if (hop.method == "GET" || hop.method == "HEAD") {
        hop.body.clear();
        std::erase_if(hop.headers, [](const auto& header) {
            return same_header_name(header.first, "Content-Type") || same_header_name(header.first, "Content-Length");
        });
    }
    hop.url = std::move(next_url);
    return {};
}

// Performs one request, following redirects itself so that credentials stay with their host.
Result<StreamHead> perform(const ClientOptions& options, const Request& request, const HeadSink& on_head,
                           const ChunkSink& on_chunk, std::string* final_url) {
    const auto total = request.total_limit.value_or(options.total_limit);
    std::optional<Clock::time_point> deadline;
    if (total.count() > 0) deadline = Clock::now() + total;

    ORVEL_CHECK(check_header_lines(options, request.headers));
    HandleLease handles(options.share_connections);
    if (!handles.ok()) return fail(curl().easy_strerror(CURLE_FAILED_INIT));

    Hop hop{request.method, request.url, request.headers, request.body};
    for (int redirects = 0;; ++redirects) {
        if (request.cancel && request.cancel->load()) return fail(CANCELLED);
        CURL* h = handles.easy();
        curl().easy_reset(h);
        char error_buffer[CURL_ERROR_SIZE] = {0};
        ORVEL_TRY(header_list, set_up_hop(h, options, hop, deadline, error_buffer));

        Transfer transfer;
        transfer.on_head = &on_head;
        transfer.on_chunk = &on_chunk;
        transfer.cancel = request.cancel;
        transfer.follow_redirects = options.follow_redirects;
        // Measured here rather than with libcurl's low-speed check, whose moving average keeps a
        // burst of bytes counting for seconds after the server has gone silent.
        transfer.idle_limit = options.idle_limit;
        watch_transfer(h, transfer);

        ORVEL_TRY(code, run_transfer(handles.multi(), h, transfer));
        ORVEL_CHECK(check_hop_end(h, code, transfer, request, options, error_buffer));
        if (!transfer.redirecting) {
            if (final_url) *final_url = hop.url;
            return std::move(transfer.head);
        }
        if (redirects >= MAX_REDIRECTS)
            return fail(library_error(CURLE_TOO_MANY_REDIRECTS,
                                      fmt::format("Maximum ({}) redirects followed", MAX_REDIRECTS).c_str()));
        ORVEL_CHECK(next_hop(options, hop, transfer.head));
    }
}

}  // namespace

Result<StreamHead> Client::stream(const Request& request, const HeadSink& on_head, const ChunkSink& on_chunk) const {
    return perform(options_, request, on_head, on_chunk, nullptr);
}

Result<Response> Client::send(const Request& request) const {
    Response response;
    HeadSink keep_head = [](const StreamHead&) { return true; };
    ChunkSink keep_body = [&](std::string_view chunk) {
        response.body.append(chunk);
        return true;
    };
    ORVEL_TRY(head, perform(options_, request, keep_head, keep_body, &response.effective_url));
    response.status = head.status;
    response.headers = std::move(head.headers);
    return response;
}

Result<Response> Client::send_keeping_status(const Request& request) const {
    Response response;
    bool head_seen = false;
    HeadSink keep_head = [&](const StreamHead& head) {
        head_seen = true;
        response.status = head.status;
        response.headers = head.headers;
        return true;
    };
    ChunkSink keep_body = [&](std::string_view chunk) {
        response.body.append(chunk);
        return true;
    };
    auto performed = perform(options_, request, keep_head, keep_body, &response.effective_url);
    if (!performed) {
        if (!head_seen) return tl::unexpected(performed.error());
        response.body.clear();
        response.body_failure = performed.error().message;
    }
    return response;
}

Result<Response> Client::get(const std::string& url, const Headers& headers) const {
    Request request;
    request.url = url;
    request.headers = headers;
    return send(request);
}

Result<Response> Client::post_json(const std::string& url, const Json& body, const Headers& headers) const {
    Request request;
    request.method = "POST";
    request.url = url;
    request.headers = headers;
    if (!has_header(headers, "Content-Type")) request.headers.emplace_back("Content-Type", "application/json");
    request.body = dump_compact(body);
    return send(request);
}

Result<void> check_header_key(std::string_view setting, std::string_view key) {
    if (std::any_of(key.begin(), key.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return fail(fmt::format("{} 含有换行符或控制字符", setting));
    return {};
}

Result<Json> Client::get_json(const std::string& url, const Headers& headers) const {
    Headers with_accept = headers;
    if (!has_header(headers, "Accept")) with_accept.emplace_back("Accept", "application/json");
    ORVEL_TRY(response, get(url, with_accept));
    if (!response.ok()) return fail(fmt::format("HTTP {}", response.status));
    return parse_json(response.body);
}

}  // namespace orvel::http
