#include "music/stream.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include "music/names.h"
#include "platform/fs.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "platform/url.h"
#include "platform/shell/asset_scope.h"

namespace orvel::music {

namespace {

using shell::MediaResponse;

MediaResponse bare(unsigned status) {
    MediaResponse r;
    r.status = status;
    r.headers = {{"Content-Length", "0"}};
    return r;
}

}  // namespace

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
                return shell::file_response(shell::parse_range(range, size), kept->file, size, kept->content_type);
            }
        }
        *kept = {};
    }
    auto decoded = url::percent_decode(path);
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
    auto content_type = shell::media_content_type(relative, shell::MediaKinds::sound_and_video);
    if (kept) *kept = {std::move(key), file, content_type};
    return shell::file_response(shell::parse_range(range, size), std::move(file), size, content_type);
}

shell::StreamHandler stream_handler(fs::path app_data_dir) {
    return [app_data_dir = std::move(app_data_dir)](const shell::MediaRequest& request, std::string_view path) {
        return handle_stream_request(app_data_dir, path, request.range, request.kept);
    };
}

}  // namespace orvel::music
