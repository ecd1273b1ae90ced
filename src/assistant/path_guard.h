#pragma once
// Keeps every path the model names inside the game folder. The folder above the target is resolved
// (links included) and must lie inside the game folder; then the target itself, with every link it
// leads through, must still lie inside. The settings file (which holds the launcher's secrets when an
// older file still carries them) is never a tool's target.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace orvel::assistant {

namespace fs = std::filesystem;

struct GamePath {
    fs::path entry;   // the resolved folder joined with the last component: the directory entry named
    fs::path target;  // what the entry leads to with every symbolic link followed (the entry itself when it is none)
};

// The game folder the tools work in: the configured folder made canonical, the folder as configured
// when that fails, and an empty path (every tool path refused) when it is empty or not absolute.
fs::path tool_game_dir(const fs::path& configured);

// Resolves `rel` against `game_dir`. Messages: "非法路径: {rel}" (no parent or no last component, or a
// loop of links), "目录不存在: {parent}" (the folder above does not exist), "路径越界，已拒绝: {rel}"
// (outside the game folder, or the game folder itself), "游戏目录无效（为空或不是绝对路径），已拒绝: {rel}".
Result<GamePath> resolve_game_path(const fs::path& game_dir, std::string_view rel);

// Whether `path` names the settings file `config_path`: the same file on disk (any link or other name
// of it), or, while it does not exist, the same place.
bool is_settings_file(const fs::path& path, const fs::path& config_path);

// The refusal for a path that names the settings file.
tl::unexpected<Error> refuse_settings_file(std::string_view rel);

// Refuses every path while the game folder cannot be used (empty or not absolute).
Result<void> check_game_dir(const fs::path& game_dir, std::string_view rel);

}  // namespace orvel::assistant
