#include "core/startup.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/settings_file.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvel {

namespace fs = std::filesystem;

StartupFolders startup_folders() {
    StartupFolders folders;
    folders.game_dir = default_game_dir();
    auto home = files::home_text();
    folders.old_game_dir = fs::path(home ? *home : std::string()) / ".minecraft";
    folders.config_path = folders.game_dir / "orvel_config.json";
    return folders;
}

void migrate_old_game_dir(const StartupFolders& folders, Diagnostics& diagnostics) {
    std::error_code ec;
    if (fs::exists(folders.game_dir, ec)) return;
    if (!fs::exists(folders.old_game_dir, ec)) return;
    // A parent that cannot be created shows up as the rename's failure below.
    fs::create_directories(folders.game_dir.parent_path(), ec);
    fs::rename(folders.old_game_dir, folders.game_dir, ec);
    if (ec) {
        diagnostics.say(fmt::format("迁移游戏目录失败（保留原目录，使用新目录）: {}\n", ec.message()));
    } else {
        diagnostics.say(fmt::format("已迁移游戏目录: {} → {}\n", debug_quoted(folders.old_game_dir.native()),
                                    debug_quoted(folders.game_dir.native())));
    }
}

std::unique_ptr<AppState> start_core(Diagnostics& diagnostics, std::shared_ptr<CredentialStore> store) {
    auto folders = startup_folders();
    migrate_old_game_dir(folders, diagnostics);
    std::error_code ec;
    fs::create_directories(folders.game_dir, ec);
    // Before the first read: a save killed part-way left its temporary beside the settings file.
    files::remove_stale_temp_siblings(folders.config_path.parent_path(), files::Depth::folder);
    auto loaded = load_settings(folders.config_path, *store);
    return std::make_unique<AppState>(folders.config_path, std::move(loaded.config), std::move(store),
                                      std::move(loaded.held_back));
}

void remove_unfinished_writes(const fs::path& game_dir, const fs::path& music_root) {
    files::remove_stale_temp_siblings(game_dir, files::Depth::tree);
    if (!music_root.empty()) files::remove_stale_temp_siblings(music_root, files::Depth::tree);
}

}  // namespace orvel
