#include "music/names.h"

#include <array>
#include <system_error>
#include <vector>

#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::music {

namespace {

constexpr std::array<std::string_view, 15> AUDIO_EXTENSIONS = {
    "mp3", "wav", "m4a", "aac", "ogg", "wma", "mp4", "m4v", "mov", "ogv", "mkv", "flac", "opus", "aiff", "webm",
};

// One path component that cannot leave its folder. Only '/' separates here: a backslash is an
// ordinary character of a song's or a playlist's file name on this system.
bool plain_component(std::string_view name) { return files::is_plain_name(name, files::Backslash::ordinary); }

}  // namespace

Result<fs::path> music_root(const fs::path& app_data_dir) {
    if (app_data_dir.empty()) return fail("无法定位应用数据目录: no application data folder");
    fs::path root = app_data_dir / "music_library";
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail("无法创建音乐库目录: " + ec.message());
    return root;
}

Result<fs::path> playlist_dir(const fs::path& root, std::string_view name) {
    std::string_view trimmed = trim_space(name);
    if (trimmed.empty()) return fail("歌单名不能为空");
    if (!plain_component(trimmed)) return fail("歌单名不合法");
    return root / std::string(trimmed);
}

Result<std::string> safe_filename(std::string_view name) {
    std::string_view trimmed = trim_space(name);
    if (trimmed.empty()) return fail("文件名不能为空");
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    auto slash = trimmed.rfind('/');
    std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (last.empty() || !plain_component(last)) return fail("文件名不合法");
    return std::string(last);
}

bool is_audio(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view extension = file_name.substr(dot + 1);
    if (!is_valid_utf8(extension)) return false;
    std::string lower = ascii_lower(extension);
    for (auto known : AUDIO_EXTENSIONS)
        if (lower == known) return true;
    return false;
}

std::set<std::string> existing_names(const fs::path& playlist) {
    std::set<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(playlist, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (is_valid_utf8(name)) names.insert(std::move(name));
    }
    return names;
}

std::string unique_name(std::string_view name, const std::set<std::string>& taken) {
    if (!taken.contains(std::string(name))) return std::string(name);
    auto dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
        if (!taken.contains(candidate)) return candidate;
    }
}

Result<std::string> folder_name(const fs::path& folder) {
    const auto component = files::last_component(folder);
    if (!component) return fail("无法获取文件夹名");
    std::string last = component->string();
    if (!is_valid_utf8(last)) return fail("文件夹名不是有效文本");
    return last;
}

bool inside_library(const fs::path& root, const fs::path& path) { return files::is_within(root, path); }

}  // namespace orvel::music
