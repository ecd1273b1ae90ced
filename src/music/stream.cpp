#include "music/stream.h"

#include <cerrno>
#include <charconv>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include "music/names.h"
#include "platform/fs.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "platform/shell/asset_scope.h"

namespace orvel::music {

namespace {

using shell::MediaResponse;
using shell::RangeAnswer;
using shell::RangeKind;

MediaResponse bare(unsigned status) {
    MediaResponse r;
    r.status = status;
    r.headers = {{"Content-Length", "0"}};
    return r;
}

// A header with a byte outside visible ASCII and tab is treated as absent.
bool printable(std::string_view text) {
    for (unsigned char c : text)
        if (c != '\t' && (c < 32 || c > 126)) return false;
    return true;
}

// One optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeAnswer parse_range(const std::optional<std::string>& range, std::uint64_t size) {
    const RangeAnswer whole{};
    const RangeAnswer unsatisfiable{RangeKind::unsatisfiable, {}};
    if (!range || !printable(*range) || size == 0) return whole;
    std::string_view text = trim(*range, " \t");
    constexpr std::string_view UNIT = "bytes=";
    if (!text.starts_with(UNIT)) return whole;
    text.remove_prefix(UNIT.size());
    // A list of ranges is never served in part.
    if (text.find(',') != std::string_view::npos) return whole;
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view first_text = text.substr(0, dash), last_text = text.substr(dash + 1);

    if (!first_text.empty()) {
        auto first = number(first_text);
        if (!first) return whole;
        std::uint64_t last = size - 1;
        if (!last_text.empty()) {
            auto asked = number(last_text);
            if (!asked || *asked < *first) return whole;
            last = std::min(*asked, size - 1);
        }
        // Well-formed but past the end: the media element learns there is nothing more, instead of
        // getting the whole file again.
        if (*first >= size) return unsatisfiable;
        return {RangeKind::partial, {*first, last}};
    }
    if (last_text.empty()) return whole;
    auto suffix = number(last_text);
    if (!suffix || *suffix > size) return whole;
    if (*suffix == 0) return unsatisfiable;
    return {RangeKind::partial, {size - *suffix, size - 1}};
}

std::string stream_content_type(const fs::path& path) {
    static const std::pair<const char*, const char*> TYPES[] = {
        {"mp3", "audio/mpeg"},      {"flac", "audio/flac"},     {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},       {"ogg", "audio/ogg"},       {"opus", "audio/ogg"},
        {"wav", "audio/wav"},       {"aiff", "audio/wav"},      {"wma", "audio/x-ms-wma"},
        {"mp4", "video/mp4"},       {"m4v", "video/mp4"},       {"mov", "video/mp4"},
        {"webm", "video/webm"},     {"ogv", "video/ogg"},       {"mkv", "video/x-matroska"},
    };
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "application/octet-stream";
    std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    for (const auto& [key, type] : TYPES)
        if (extension == key) return type;
    return "application/octet-stream";
}

MediaResponse handle_stream_request(const fs::path& app_data_dir, std::string_view path,
                                    const std::optional<std::string>& range, shell::KeptFile* kept) {
    while (path.starts_with('/')) path.remove_prefix(1);
    // The connection's file from an earlier range of the same path was resolved, checked and opened
    // then. It is served again while it is still a regular file with a name: once it is deleted or
    // replaced (renamed over), the path is resolved afresh and the usual checks decide.
    std::string key;
    if (kept) {
        key = app_data_dir.native();
        key += '\0';
        key += path;
        if (kept->file && kept->key == key) {
            struct stat info{};
            if (::fstat(kept->file->fd(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 0) {
                const auto size = static_cast<std::uint64_t>(info.st_size);
                return shell::file_response(parse_range(range, size), kept->file, size, kept->content_type);
            }
        }
        *kept = {};
    }
    auto decoded = shell::percent_decode(path);
    if (!decoded || decoded->empty() || !is_valid_utf8(*decoded)) return bare(404);
    const fs::path relative(*decoded);
    if (relative.is_absolute()) return bare(404);
    for (const auto& part : relative)
        if (files::name_fault(part.string()) == files::NameFault::dot_dot) return bare(404);

    auto root = music_root(app_data_dir);
    if (!root) return bare(500);
    // Resolved once, links included, and the resolved path opened: a link inside the library that
    // leads out of it serves nothing.
    auto real = shell::AssetScope({*root}).resolve(*root / relative);
    if (!real) return bare(404);
    auto opened = files::open_regular_file(*real, files::FinalLink::refuse);
    if (!opened) {
        const int error = opened.error();  // 0: no regular file
        return bare(error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP ? 404 : 500);
    }
    auto file = std::make_shared<const shell::OpenFile>(opened->fd.release());
    const auto size = opened->size();
    auto content_type = stream_content_type(relative);
    if (kept) *kept = {std::move(key), file, content_type};
    return shell::file_response(parse_range(range, size), std::move(file), size, content_type);
}

shell::StreamHandler stream_handler(fs::path app_data_dir) {
    return [app_data_dir = std::move(app_data_dir)](const shell::MediaRequest& request, std::string_view path) {
        return handle_stream_request(app_data_dir, path, request.range, request.kept);
    };
}

}  // namespace orvel::music
