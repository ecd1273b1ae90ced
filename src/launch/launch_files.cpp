#include "launch/launch_files.h"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "platform/safe_path.h"

namespace orvel::launch {

namespace fs = std::filesystem;

namespace {

// How many missing files the message names.
constexpr std::size_t NAMED = 3;

}  // namespace

void for_each_needed_file(const LaunchVersionInfo& info, const std::function<void(const std::string&, FileRole)>& visit) {
    // Paths are handed on as they are held (native(): no copy), so the check costs what its stats do.
    if (info.client_on_class_path) visit(info.client_jar ? *info.client_jar : info.client_target.native(), FileRole::client);
    for (const auto& library : info.library_paths) visit(library, FileRole::library);
    for (const auto& archive : info.native_archives) visit(archive.native(), FileRole::natives_archive);
    // The natives folders were looked at when the version was read: none of them is there.
    if (!info.native_archives.empty() && info.native_dirs.empty())
        visit((info.version_dir / "natives").string(), FileRole::natives_folder);
    if (info.asset_index_named) visit(info.asset_index_file.native(), FileRole::asset_index);
    if (info.logging) visit(info.logging->file.native(), FileRole::logging);
}

std::vector<NeededFile> missing_files(const LaunchVersionInfo& info) {
    std::vector<NeededFile> missing;
    for_each_needed_file(info, [&](const std::string& path, FileRole role) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) missing.push_back({path, role});
    });
    return missing;
}

std::string missing_files_message(const std::vector<NeededFile>& missing, const fs::path& game_dir) {
    std::string names;
    for (std::size_t i = 0; i < missing.size() && i < NAMED; ++i) {
        if (i > 0) names += ", ";
        // Below the game folder by its place there, elsewhere by the whole path.
        const auto shown = files::lexically_below(game_dir, missing[i].path);
        names += (shown ? *shown : missing[i].path).generic_string();
    }
    if (missing.size() > NAMED) names += ", …";
    return fmt::format("缺少 {} 个游戏文件，无法启动，请修复该版本后重试: {}", missing.size(), names);
}

}  // namespace orvel::launch
