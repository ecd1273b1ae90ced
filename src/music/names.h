#pragma once
// The names the music library is built from: the library folder, playlist and song names that come
// from the page, which file names count as songs, and the free name for a copy.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvel::music {

namespace fs = std::filesystem;

// The library folder `music_library` in the shell's per-application folder, created with its
// parents when missing. Fails with "无法定位应用数据目录: ..." when there is no such folder and
// "无法创建音乐库目录: <cause>" when it cannot be made.
Result<fs::path> music_root(const fs::path& app_data_dir);

// The folder of a playlist (neither created nor tested here). The name is trimmed of white space;
// empty: "歌单名不能为空"; ".", "..", or holding "/", NUL or another control character: "歌单名不合法"
// (a backslash is an ordinary character here).
Result<fs::path> playlist_dir(const fs::path& root, std::string_view name);

// The file name a song is addressed by: the last component of the trimmed text ("a/b.mp3" and
// "b.mp3/" give "b.mp3"). Empty: "文件名不能为空"; none, ".", "..", or holding NUL or another control
// character: "文件名不合法" (a backslash is an ordinary character here).
Result<std::string> safe_filename(std::string_view name);

// Whether the file name's extension (after the last full stop, which must not start the name; ASCII
// letters compared in lower case; UTF-8 only) is one of the audio and video types the library holds.
bool is_audio(std::string_view file_name);

// The names of the playlist folder's entries that are UTF-8 (files and folders alike); empty when the
// folder cannot be read.
std::set<std::string> existing_names(const fs::path& playlist);

// `name` when it is not taken, else "<stem> (<n>)<.ext>" for the first n from 1 that is free.
std::string unique_name(std::string_view name, const std::set<std::string>& taken);

// The folder's own name, for a playlist made from it: the last component, trailing separators and
// "." components ignored. Fails with "无法获取文件夹名" for none ("/", a path ending in "..") and
// "文件夹名不是有效文本" when it is not UTF-8.
Result<std::string> folder_name(const fs::path& folder);

// Whether `path`, once every link is resolved, lies inside the library folder (resolved too).
bool inside_library(const fs::path& root, const fs::path& path);

}  // namespace orvel::music
