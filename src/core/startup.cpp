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
    folders.config_path = folders.game_dir / "orvel_config.json";
    folders.earlier = app_folders::earlier_folder(app_folders::process_env_text());
    return folders;
}

bool migrate_earlier_folder(const StartupFolders& folders, Diagnostics& diagnostics) {
    if (!folders.earlier) return false;
    const auto& earlier = *folders.earlier;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(earlier.done_when_exists, ec))) return false;
    // Only a folder of its own: a link the player made, or a file of that name, stays as it is.
    if (!fs::is_directory(fs::symlink_status(earlier.from, ec))) return false;
    if (auto moved = app_folders::move_earlier_folder(earlier); !moved) {
        diagnostics.say(fmt::format("迁移游戏目录失败（保留原目录，使用新目录）: {}\n", moved.error().message));
        return false;
    }
    diagnostics.say(fmt::format("已迁移游戏目录: {} → {}\n", debug_quoted(earlier.from.native()),
                                debug_quoted(earlier.to.native())));
    return true;
}

std::optional<std::string> moved_along(const std::optional<std::string>& text, const app_folders::EarlierFolder& earlier) {
    if (!text || text->empty()) return std::nullopt;
    const fs::path named(*text);
    if (!named.is_absolute()) return std::nullopt;
    const fs::path inside = named.lexically_normal().lexically_relative(earlier.from.lexically_normal());
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return (inside == "." ? earlier.to : earlier.to / inside).string();
}

namespace {

// An earlier build wrote absolute paths into the folder that just moved: the custom background it
// copied there and a game folder the player chose inside it. Left as they were, the background would
// vanish and the game folder would point at nothing, though both files now sit in the new folder.
void follow_moved_settings(AppState& state, const app_folders::EarlierFolder& earlier, Diagnostics& diagnostics) {
    const AppConfig config = state.config();
    const auto theme = moved_along(config.theme_color, earlier);
    const auto game = moved_along(config.game_dir, earlier);
    if (!theme && !game) return;
    auto written = state.update_config([&](AppConfig& c) {
        if (theme) c.theme_color = *theme;
        if (game) c.game_dir = *game;
    });
    if (!written) diagnostics.say(fmt::format("保存迁移后的设置失败: {}\n", written.error().message));
}

}  // namespace

std::unique_ptr<AppState> start_core(Diagnostics& diagnostics, std::shared_ptr<CredentialStore> store) {
    auto folders = startup_folders();
    const bool moved = migrate_earlier_folder(folders, diagnostics);
    std::error_code ec;
    fs::create_directories(folders.game_dir, ec);
    // Before the first read: a save killed part-way left its temporary beside the settings file.
    files::remove_stale_temp_siblings(folders.config_path.parent_path(), files::Depth::folder);
    auto loaded = load_settings(folders.config_path, *store);
    auto state = std::make_unique<AppState>(folders.config_path, std::move(loaded.config), std::move(store),
                                            std::move(loaded.secrets));
    state->finish_cleared_secrets();
    if (moved) follow_moved_settings(*state, *folders.earlier, diagnostics);
    return state;
}

void remove_unfinished_writes(const fs::path& game_dir, const fs::path& music_root) {
    files::remove_stale_temp_siblings(game_dir, files::Depth::tree);
    if (!music_root.empty()) files::remove_stale_temp_siblings(music_root, files::Depth::tree);
}

}  // namespace orvel
