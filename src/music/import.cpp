#include "music/import.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <sys/stat.h>

#include "music/exclusive_copy.h"
#include "music/names.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::music {

namespace {

// The playlist folder, made when missing. A playlist entry that is a link leading out of the library
// would send the copies there, so it is refused like a folder that cannot be made.
Result<fs::path> make_playlist(const fs::path& root, std::string_view name) {
    ORVEL_TRY(folder, playlist_dir(root, name));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("无法创建歌单目录: " + ec.message());
    if (!inside_library(root, folder)) return fail("无法创建歌单目录: 歌单目录指向音乐库以外");
    return folder;
}

ImportResult copy_all(const fs::path& playlist, const std::vector<fs::path>& sources, Diagnostics& diagnostics) {
    ImportResult result;
    auto taken = existing_names(playlist);
    for (const auto& source : sources) {
        if (auto name = copy_into_playlist(playlist, source, taken, diagnostics)) {
            taken.insert(std::move(*name));
            ++result.imported;
        } else {
            ++result.skipped;
        }
    }
    return result;
}

using FolderId = std::pair<dev_t, ino_t>;

void walk(const fs::path& folder, std::set<FolderId>& visited, std::vector<fs::path>& found) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        struct stat info{};
        if (::stat(entry.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            std::string name = entry.filename().string();
            if (is_valid_utf8(name) && name.starts_with('.')) continue;
            // A link back into the tree (or a second link to one folder) is walked once.
            if (visited.insert({info.st_dev, info.st_ino}).second) walk(entry, visited, found);
        } else if (S_ISREG(info.st_mode)) {
            found.push_back(entry);
        }
    }
}

}  // namespace

std::optional<std::string> copy_into_playlist(const fs::path& playlist, const fs::path& source,
                                              const std::set<std::string>& taken, Diagnostics& diagnostics) {
    std::string source_name = source.filename().string();
    if (source_name.empty() || !is_valid_utf8(source_name) || !is_audio(source_name)) return std::nullopt;
    // Names found taken on disk meanwhile (another import into the same playlist) join a copy of the set.
    std::set<std::string> seen = taken;
    std::string tried;
    auto next_name = [&](unsigned attempt) {
        if (attempt > 0) seen.insert(tried);
        tried = unique_name(source_name, seen);
        return tried;
    };
    auto copied = copy_exclusive(source, playlist, next_name);
    if (!copied) {
        diagnostics.say(fmt::format("[音乐库] 复制失败 {} → {}: {}\n", source.string(),
                                    (playlist / unique_name(source_name, taken)).string(), copied.error().message));
        return std::nullopt;
    }
    return *copied;
}

std::vector<fs::path> collect(const fs::path& folder) {
    std::vector<fs::path> found;
    std::set<FolderId> visited;
    struct stat info{};
    if (::stat(folder.c_str(), &info) == 0) visited.insert({info.st_dev, info.st_ino});
    walk(folder, visited, found);
    return found;
}

Result<ImportResult> import_paths(const fs::path& root, std::string_view playlist, const std::vector<std::string>& paths,
                                  Diagnostics& diagnostics) {
    ORVEL_TRY(folder, make_playlist(root, playlist));
    std::vector<fs::path> files;
    ImportResult unusable;
    for (const auto& path : paths) {
        std::error_code ec;
        if (fs::is_regular_file(fs::path(path), ec)) files.emplace_back(path);
        else ++unusable.skipped;
    }
    // Skipped paths count where they stood; the order of the copies is the order given.
    ImportResult result = copy_all(folder, files, diagnostics);
    result.skipped += unusable.skipped;
    return result;
}

Result<ImportResult> import_folder(const fs::path& root, const fs::path& folder, Diagnostics& diagnostics) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("所选路径不是文件夹");
    ORVEL_TRY(name, folder_name(folder));
    ORVEL_TRY(playlist, make_playlist(root, name));
    auto files = collect(folder);
    std::stable_sort(files.begin(), files.end());
    return copy_all(playlist, files, diagnostics);
}

}  // namespace orvel::music
