#include "music/library.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include "music/names.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::music {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Full Unicode lower case, so "Äb" sorts with "äa"; the sort key only, names stay as stored.
std::string lower_key(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// The entries of a folder as (name, type without following links); `open_failed` tells a folder that
// could not be opened from one whose reading stopped half-way.
struct Listing {
    std::vector<std::pair<fs::path, fs::file_status>> entries;
    std::error_code open_error;
    std::error_code read_error;
};

Listing read_folder(const fs::path& folder) {
    Listing out;
    fs::directory_iterator it(folder, out.open_error), end;
    if (out.open_error) return out;
    while (it != end) {
        std::error_code type_ec;
        auto status = it->symlink_status(type_ec);
        // An entry whose type cannot be read is skipped, not a failure of the whole folder.
        if (!type_ec) out.entries.emplace_back(it->path(), status);
        it.increment(out.read_error);
        if (out.read_error) return out;
    }
    return out;
}

Result<std::vector<MusicSong>> list_songs(const fs::path& folder, const std::string& playlist) {
    auto listing = read_folder(folder);
    if (listing.open_error) return fail("读取歌单 " + playlist + " 失败: " + listing.open_error.message());
    if (listing.read_error) return fail(listing.read_error.message());
    std::vector<std::pair<std::string, MusicSong>> keyed;
    for (const auto& [path, status] : listing.entries) {
        std::string raw = path.filename().string();
        if (!fs::is_regular_file(status) || !is_audio(raw)) continue;
        std::error_code ec;
        auto size = fs::file_size(path, ec);
        MusicSong song;
        song.filename = utf8_lossy(raw);
        song.rel_path = playlist + "/" + song.filename;
        song.size = ec ? 0 : size;
        keyed.emplace_back(lower_key(song.filename), std::move(song));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MusicSong> songs;
    for (auto& [key, song] : keyed) songs.push_back(std::move(song));
    return songs;
}

// The playlist folder, when it is one of the library: a link among the playlists that leads out of the
// library is not one, so nothing outside is ever removed through it.
Result<fs::path> existing_playlist(const fs::path& root, std::string_view name) {
    ORVEL_TRY(folder, playlist_dir(root, name));
    std::error_code ec;
    if (!fs::exists(folder, ec) || !inside_library(root, folder)) return fail("歌单不存在");
    return folder;
}

}  // namespace

Result<std::vector<MusicPlaylist>> list_library(const fs::path& root) {
    auto listing = read_folder(root);
    if (listing.open_error) return fail("读取音乐库失败: " + listing.open_error.message());
    if (listing.read_error) return fail(listing.read_error.message());
    std::vector<std::pair<std::string, fs::path>> kept;
    for (const auto& [path, status] : listing.entries) {
        if (!fs::is_directory(status)) continue;
        std::string name = utf8_lossy(path.filename().string());
        if (name.starts_with('.')) continue;
        kept.emplace_back(std::move(name), path);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MusicPlaylist> playlists;
    for (const auto& [name, path] : kept) {
        ORVEL_TRY(songs, list_songs(path, name));
        if (!songs.empty()) playlists.push_back({name, std::move(songs)});
    }
    return playlists;
}

Result<void> remove_song(const fs::path& root, std::string_view playlist, std::string_view filename) {
    ORVEL_TRY(folder, playlist_dir(root, playlist));
    ORVEL_TRY(name, safe_filename(filename));
    const fs::path target = folder / name;
    std::error_code ec;
    if (!fs::exists(target, ec) || !inside_library(root, folder)) return fail("歌曲不存在");
    // unlink, not remove: a folder of that name is no song and stays.
    if (::unlink(target.c_str()) != 0) return fail("删除歌曲失败: " + system_text(errno));
    return {};
}

Result<void> delete_playlist(const fs::path& root, std::string_view playlist) {
    ORVEL_TRY(folder, existing_playlist(root, playlist));
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) return fail("删除歌单失败: " + ec.message());
    return {};
}

Json to_json(const std::vector<MusicPlaylist>& playlists) {
    Json out = Json::array();
    for (const auto& playlist : playlists) {
        Json songs = Json::array();
        for (const auto& song : playlist.songs)
            songs.push_back({{"filename", song.filename}, {"relPath", song.rel_path}, {"size", song.size}});
        out.push_back({{"name", playlist.name}, {"songs", std::move(songs)}});
    }
    return out;
}

}  // namespace orvel::music
