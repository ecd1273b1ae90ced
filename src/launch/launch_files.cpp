#include "launch/launch_files.h"

#include <system_error>

#include <fmt/format.h>

namespace orvel::launch {

namespace fs = std::filesystem;

namespace {

// How many missing files the message names.
constexpr std::size_t NAMED = 3;

}  // namespace

std::vector<NeededFile> needed_files(const LaunchVersionInfo& info) {
    std::vector<NeededFile> needed;
    needed.reserve(info.library_paths.size() + info.native_archives.size() + 4);
    if (info.client_on_class_path)
        needed.push_back({info.client_jar ? fs::path(*info.client_jar) : info.client_target, FileRole::client});
    for (const auto& library : info.library_paths) needed.push_back({library, FileRole::library});
    for (const auto& archive : info.native_archives) needed.push_back({archive, FileRole::natives_archive});
    // The natives folders were looked at when the version was read: none of them is there.
    if (!info.native_archives.empty() && info.native_dirs.empty())
        needed.push_back({info.version_dir / "natives", FileRole::natives_folder});
    needed.push_back({info.asset_index_file, FileRole::asset_index});
    if (info.logging) needed.push_back({info.logging->file, FileRole::logging});
    return needed;
}

std::vector<NeededFile> missing_files(const std::vector<NeededFile>& needed) {
    std::vector<NeededFile> missing;
    for (const auto& file : needed) {
        std::error_code ec;
        if (!fs::exists(file.path, ec)) missing.push_back(file);
    }
    return missing;
}

std::string missing_files_message(const std::vector<NeededFile>& missing, const fs::path& game_dir) {
    std::string names;
    for (std::size_t i = 0; i < missing.size() && i < NAMED; ++i) {
        if (i > 0) names += ", ";
        fs::path shown = missing[i].path.lexically_relative(game_dir);
        names += (shown.empty() || shown.native().starts_with("..") ? missing[i].path : shown).generic_string();
    }
    if (missing.size() > NAMED) names += ", …";
    return fmt::format("缺少 {} 个游戏文件，无法启动，请修复该版本后重试: {}", missing.size(), names);
}

}  // namespace orvel::launch
