#pragma once
// The loopback media server's request handling, a pure function of the request
// (`handle_media_request`), so it is tested without sockets or a window; the server itself
// (media_server.h) only carries requests and responses. On macOS the same functions sit behind real
// custom schemes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell/asset_scope.h"

namespace orvel::shell {

// An open file; closed when the last response holding it is gone.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The file a handler resolved, checked and opened for one connection, kept for that connection's
// next requests: a media element reads one file in many ranges over one kept-alive connection, so
// the path is resolved, its links checked and the file opened once instead of at every range. What a
// handler keeps here and when it trusts it is the handler's own rule.
struct KeptFile {
    std::string key;  // what the handler was asked, in the handler's own terms
    std::shared_ptr<const OpenFile> file;
    std::string content_type;
};

struct MediaRequest {
    std::string method;                // as sent: "GET", "HEAD", "POST", ...
    std::string target;                // the request target as sent, e.g. "/<token>/asset/%2Fhome%2F...?t=1"
    std::optional<std::string> host;   // the Host header; nullopt when absent
    std::optional<std::string> range;  // the Range header; nullopt when absent
    KeptFile* kept = nullptr;          // the connection's kept file; none outside the server
};

// Part of an open file, sent as the body in pieces.
struct FileRegion {
    std::shared_ptr<const OpenFile> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct MediaResponse {
    unsigned status = 404;
    // In the order sent. Content-Length is among them whenever there is a body (or would be, for HEAD).
    std::vector<std::pair<std::string, std::string>> headers;
    // The body: `file` when set, else `body`. A HEAD answer has the headers of the GET answer and
    // neither (the server sends no body for HEAD even when a handler sets one).
    std::string body;
    std::optional<FileRegion> file;

    // The value of the first header named `name` (ASCII case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

// Serves what the music library's `stream` scheme answers. Called on a media server thread with the
// request and the path after "/<token>/stream" (still percent-encoded, query removed; "/" when empty).
// Host, token and method have been checked before; a HEAD request gets its body dropped by the server.
using StreamHandler = std::function<MediaResponse(const MediaRequest& request, std::string_view path)>;

// What one run of the server answers for.
struct MediaRoutes {
    std::string host;           // "127.0.0.1:<port>"
    std::string token;          // the per-run token (first path segment)
    AssetScope assets;          // the folders under "/<token>/asset/"
    StreamHandler stream;       // "/<token>/stream/..."; empty: 404
};

// The whole request handling:
//   Host not exactly routes.host -> 403; first segment not the token -> 404; method not GET or HEAD
//   -> 405 (with Allow); "/<token>/asset/<path>" -> handle_asset_request; "/<token>/stream..." -> the
//   stream handler (404 when none is registered); anything else -> 404. Error answers have an empty body.
MediaResponse handle_media_request(const MediaRequest& request, const MediaRoutes& routes);

// One file of the asset scope; `encoded_path` is what follows "/<token>/asset/" (query removed).
//   not a percent-encoded absolute path -> 404; outside the scope once links are resolved -> 403;
//   missing, or not a regular file (no folder listings) -> 404; unreadable -> 403.
// Otherwise as `file_response`.
MediaResponse handle_asset_request(const MediaRequest& request, std::string_view encoded_path,
                                   const AssetScope& scope);

// Serves an already-checked regular file by the request's Range header (`parse_range`): 206 with
// Content-Range "bytes <first>-<last>/<size>" for a range it can serve, else 200 with the whole file.
// Headers: Content-Type, Accept-Ranges "bytes", Cache-Control "no-cache", Content-Length,
// [Content-Range], X-Content-Type-Options "nosniff". A well-formed range that starts at or past the
// end: 416 with only Accept-Ranges, Content-Range "bytes */<size>" and Content-Length 0. HEAD: the
// same without a body.
MediaResponse file_response(const MediaRequest& request, std::shared_ptr<const OpenFile> file,
                            std::uint64_t size, const std::string& content_type);

// A single byte range (first, last inclusive) of a file of `size` bytes: first <= last < size.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};
enum class RangeKind { whole, partial, unsatisfiable };
struct RangeAnswer {
    RangeKind kind = RangeKind::whole;
    ByteRange range;  // for `partial`
};
// The one reading of a Range header, for the asset scope and the music library alike: one range
// "bytes=first-last", "bytes=first-" or "bytes=-suffix" (the unit exactly so, in lower case; white
// space only around the whole value; each number digits with one optional leading "+", within 64
// bits). A last position past the end is cut there. Unsatisfiable, so that the media element learns
// there is nothing more instead of fetching the whole file again, for a well-formed range whose start
// is at or past the end and for a suffix of 0. Whole, so the whole file answers, for everything else:
// no header, a byte outside visible ASCII and tab, another unit, several ranges, a last position
// before the first, a suffix longer than the file, and any range of an empty file.
RangeAnswer parse_range(const std::optional<std::string>& header, std::uint64_t size);

// `file_response` for a range the caller has already read (a handler that keeps the file open):
// whole -> 200, partial -> 206, unsatisfiable -> 416, with the same headers. The body is the file
// region (the server drops it for HEAD).
MediaResponse file_response(const RangeAnswer& range, std::shared_ptr<const OpenFile> file, std::uint64_t size,
                            const std::string& content_type);

// Which kinds of files a caller serves with their media type.
enum class MediaKinds {
    all,              // pictures, sound and video (the asset scope: backgrounds, plugin icons)
    sound_and_video,  // the music library: a picture there is a file like any other
};

// Content-Type by the file's extension (ASCII case-insensitive), from the one table of the media the
// page shows; "application/octet-stream" for anything else and for the kinds not asked for.
std::string media_content_type(const std::filesystem::path& path, MediaKinds kinds);

// An answer with an empty body: the status and Content-Length 0.
MediaResponse bare_response(unsigned status);

}  // namespace orvel::shell
