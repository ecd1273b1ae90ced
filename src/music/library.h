#pragma once
// The music library as the page sees it: playlists (folders of the library folder) and their songs
// (audio and video files directly inside), read afresh on every call; removing songs and playlists.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::music {

namespace fs = std::filesystem;

struct MusicSong {
    std::string filename;
    std::string rel_path;  // "<playlist>/<file name>", what the page hands back to the stream address
    std::uint64_t size = 0;
};

struct MusicPlaylist {
    std::string name;
    std::vector<MusicSong> songs;
};

// The playlists that hold at least one song, by the bytes of their names; songs by their lower-cased
// names (Unicode), equal ones in folder order. Hidden folders, links and files at the top are left out.
// Fails with "读取音乐库失败: <cause>", "读取歌单 <name> 失败: <cause>" or the cause alone when
// reading stops half-way; nothing partial is answered.
Result<std::vector<MusicPlaylist>> list_library(const fs::path& root);

// Removes one song file of a playlist: "歌曲不存在" when there is none, "删除歌曲失败: <cause>".
Result<void> remove_song(const fs::path& root, std::string_view playlist, std::string_view filename);

// Removes a playlist folder with everything in it: "歌单不存在", "删除歌单失败: <cause>".
Result<void> delete_playlist(const fs::path& root, std::string_view playlist);

Json to_json(const std::vector<MusicPlaylist>& playlists);

}  // namespace orvel::music
