#include "platform/shell/media_request.h"

#include <cerrno>
#include <charconv>

#include <unistd.h>

#include <fmt/format.h>

#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/url.h"

namespace orvel::shell {

namespace fs = std::filesystem;

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// One optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Visible ASCII and tab: a header with any other byte counts as absent.
bool printable(std::string_view text) {
    for (unsigned char c : text)
        if (c != '\t' && (c < 32 || c > 126)) return false;
    return true;
}

// Token comparison that takes the same time wherever the first difference is.
bool same_token(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

}  // namespace

MediaResponse bare_response(unsigned status) {
    MediaResponse r;
    r.status = status;
    r.headers = {{"Content-Length", "0"}};
    return r;
}

std::optional<std::string> MediaResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (ascii_iequal(key, name)) return value;
    }
    return std::nullopt;
}

std::string media_content_type(const fs::path& path, MediaKinds kinds) {
    enum Kind { picture, sound_or_video };
    struct Type {
        const char* extension;
        const char* content_type;
        Kind kind;
    };
    // One answer for a file wherever it is served: a QuickTime movie as MP4 (the same container
    // family, which the media element plays as one) and AIFF as WAV (no AIFF type is registered),
    // as the music library has always served them.
    static constexpr Type TYPES[] = {
        {"png", "image/png", picture},        {"jpg", "image/jpeg", picture},
        {"jpeg", "image/jpeg", picture},      {"bmp", "image/bmp", picture},
        {"gif", "image/gif", picture},        {"webp", "image/webp", picture},
        {"avif", "image/avif", picture},      {"svg", "image/svg+xml", picture},
        {"ico", "image/x-icon", picture},     {"mp3", "audio/mpeg", sound_or_video},
        {"flac", "audio/flac", sound_or_video}, {"m4a", "audio/mp4", sound_or_video},
        {"aac", "audio/aac", sound_or_video}, {"ogg", "audio/ogg", sound_or_video},
        {"opus", "audio/ogg", sound_or_video}, {"wav", "audio/wav", sound_or_video},
        {"aiff", "audio/wav", sound_or_video}, {"wma", "audio/x-ms-wma", sound_or_video},
        {"mp4", "video/mp4", sound_or_video}, {"m4v", "video/mp4", sound_or_video},
        {"mov", "video/mp4", sound_or_video}, {"webm", "video/webm", sound_or_video},
        {"ogv", "video/ogg", sound_or_video}, {"mkv", "video/x-matroska", sound_or_video},
    };
    std::string ext = path.extension().string();
    if (!ext.empty()) ext = ascii_lower(ext.substr(1));
    for (const auto& type : TYPES) {
        if (ext != type.extension) continue;
        if (type.kind == picture && kinds == MediaKinds::sound_and_video) break;
        return type.content_type;
    }
    return "application/octet-stream";
}

RangeAnswer parse_range(const std::optional<std::string>& header, std::uint64_t size) {
    const RangeAnswer whole{};
    const RangeAnswer unsatisfiable{RangeKind::unsatisfiable, {}};
    if (!header || !printable(*header) || size == 0) return whole;
    std::string_view text = trim(*header, " \t");
    constexpr std::string_view UNIT = "bytes=";
    if (!text.starts_with(UNIT)) return whole;
    text.remove_prefix(UNIT.size());
    // Several ranges would need a multipart answer; the whole file serves them all.
    if (text.find(',') != std::string_view::npos) return whole;
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view first_text = text.substr(0, dash), last_text = text.substr(dash + 1);
    if (!first_text.empty()) {
        const auto first = parse_number(first_text);
        if (!first) return whole;
        std::uint64_t last = size - 1;
        if (!last_text.empty()) {
            const auto asked = parse_number(last_text);
            if (!asked || *asked < *first) return whole;
            last = std::min(*asked, size - 1);
        }
        // Well-formed but past the end: the media element learns there is nothing more, instead of
        // getting the whole file again.
        if (*first >= size) return unsatisfiable;
        return {RangeKind::partial, {*first, last}};
    }
    if (last_text.empty()) return whole;
    const auto suffix = parse_number(last_text);
    if (!suffix || *suffix > size) return whole;
    if (*suffix == 0) return unsatisfiable;
    return {RangeKind::partial, {size - *suffix, size - 1}};
}

MediaResponse file_response(const MediaRequest& request, std::shared_ptr<const OpenFile> file, std::uint64_t size,
                            const std::string& content_type) {
    MediaResponse r = file_response(parse_range(request.range, size), std::move(file), size, content_type);
    if (request.method == "HEAD") r.file.reset();
    return r;
}

MediaResponse file_response(const RangeAnswer& answer, std::shared_ptr<const OpenFile> file, std::uint64_t size,
                            const std::string& content_type) {
    MediaResponse r;
    if (answer.kind == RangeKind::unsatisfiable) {
        r.status = 416;
        r.headers = {{"Accept-Ranges", "bytes"},
                     {"Content-Range", fmt::format("bytes */{}", size)},
                     {"Content-Length", "0"}};
        return r;
    }
    std::uint64_t offset = 0, length = size;
    r.status = 200;
    const bool partial = answer.kind == RangeKind::partial;
    if (partial) {
        offset = answer.range.first;
        length = answer.range.last - answer.range.first + 1;
        r.status = 206;
    }
    r.headers = {{"Content-Type", content_type},
                 {"Accept-Ranges", "bytes"},
                 {"Cache-Control", "no-cache"},
                 {"Content-Length", std::to_string(length)}};
    if (partial)
        r.headers.emplace_back("Content-Range",
                               fmt::format("bytes {}-{}/{}", answer.range.first, answer.range.last, size));
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.file = FileRegion{std::move(file), offset, length};
    return r;
}

MediaResponse handle_asset_request(const MediaRequest& request, std::string_view encoded_path,
                                   const AssetScope& scope) {
    auto decoded = url::percent_decode(encoded_path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return bare_response(404);
    auto real = scope.resolve(fs::path(*decoded));
    if (!real) return bare_response(403);
    // The resolved path holds no link any more; a link swapped in since is refused. A named pipe
    // neither stalls the open nor passes as a file.
    auto opened = files::open_regular_file(*real, files::FinalLink::refuse);
    if (!opened) {
        int error = opened.error();
        return bare_response(error == EACCES || error == EPERM || error == ELOOP ? 403 : 404);
    }
    auto file = std::make_shared<const OpenFile>(opened->fd.release());
    return file_response(request, std::move(file), opened->size(), media_content_type(*real, MediaKinds::all));
}

MediaResponse handle_media_request(const MediaRequest& request, const MediaRoutes& routes) {
    // A page of another site reaching 127.0.0.1 through a name of its own sends that name as Host.
    if (!request.host || *request.host != routes.host) return bare_response(403);
    std::string_view target = request.target;
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.front() != '/') return bare_response(404);
    target.remove_prefix(1);
    auto slash = target.find('/');
    std::string_view token = target.substr(0, slash);
    if (routes.token.empty() || !same_token(token, routes.token)) return bare_response(404);
    if (request.method != "GET" && request.method != "HEAD") {
        auto r = bare_response(405);
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : target.substr(slash);
    constexpr std::string_view ASSET = "/asset/";
    constexpr std::string_view STREAM = "/stream";
    if (rest.substr(0, ASSET.size()) == ASSET) return handle_asset_request(request, rest.substr(ASSET.size()), routes.assets);
    if (rest.substr(0, STREAM.size()) == STREAM &&
        (rest.size() == STREAM.size() || rest[STREAM.size()] == '/')) {
        if (!routes.stream) return bare_response(404);
        std::string_view path = rest.substr(STREAM.size());
        MediaResponse r = routes.stream(request, path.empty() ? std::string_view("/") : path);
        if (request.method == "HEAD") {
            r.body.clear();
            r.file.reset();
        }
        return r;
    }
    return bare_response(404);
}

}  // namespace orvel::shell
