#include "core/startup.h"

#include <system_error>

#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "core/settings_file.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel {

namespace fs = std::filesystem;

StartupFolders startup_folders(const app_folders::EnvLookup& env) {
    StartupFolders folders;
    folders.data_dir = orvel_data_dir(env);
    folders.game_dir = default_game_dir(env);
    folders.config_path = folders.game_dir / "orvel_config.json";
    folders.earlier = app_folders::earlier_folder(app_folders::text_values(env));
    return folders;
}

std::optional<UnmovedFolder> migrate_earlier_folder(const StartupFolders& folders, Diagnostics& diagnostics,
                                                    const app_folders::MoveStep& step) {
    if (!folders.earlier) return std::nullopt;
    const auto& earlier = *folders.earlier;
    std::error_code ec;
    if (earlier.done_when_exists && fs::exists(fs::symlink_status(*earlier.done_when_exists, ec))) return std::nullopt;
    // Only a folder of its own: a link the player made, or a file of that name, stays as it is.
    if (!fs::is_directory(fs::symlink_status(earlier.from, ec))) return std::nullopt;
    if (!earlier.done_when_exists && fs::is_empty(earlier.from, ec) && !ec) {
        // What a move finished up to its last removal left, or an earlier build's empty folder.
        ::rmdir(earlier.from.c_str());
        for (const auto& parent : earlier.emptied_parents) ::rmdir(parent.c_str());
        return std::nullopt;
    }
    if (auto moved = app_folders::move_earlier_folder(earlier, step); !moved) {
        diagnostics.say(fmt::format("迁移游戏目录失败（保留原目录，使用新目录）: {}\n", moved.error().message));
        return UnmovedFolder{earlier.from, earlier.to, moved.error().message};
    }
    diagnostics.say(fmt::format("已迁移游戏目录: {} → {}\n", debug_quoted(earlier.from.native()),
                                debug_quoted(earlier.to.native())));
    return std::nullopt;
}

std::optional<std::string> moved_along(const std::optional<std::string>& text, const app_folders::EarlierFolder& earlier) {
    if (!text || text->empty()) return std::nullopt;
    const fs::path named(*text);
    if (!named.is_absolute()) return std::nullopt;
    const auto inside = files::lexically_below(earlier.from, named);
    if (!inside) return std::nullopt;
    return (*inside == "." ? earlier.to : earlier.to / *inside).string();
}

namespace {

// A setting's path into the earlier folder, as its new place, once what it named is there and no
// longer at the old place (a move that failed or is not finished leaves it where it works).
std::optional<std::string> arrived(const std::optional<std::string>& text, const app_folders::EarlierFolder& earlier) {
    auto moved = moved_along(text, earlier);
    std::error_code ec;
    if (!moved || fs::exists(fs::symlink_status(*text, ec)) || !fs::exists(fs::symlink_status(*moved, ec)))
        return std::nullopt;
    return moved;
}

// An earlier build wrote absolute paths into its folder: the custom background it copied there and a
// game folder the player chose inside it. Left as they were, the background would vanish and the
// game folder would point at nothing, though both now sit in the new folder. Looked at every start,
// not only the one that moved: a kill between the move and this write, or a move finished by a later
// start, would otherwise leave them behind for good.
void follow_moved_settings(AppState& state, const app_folders::EarlierFolder& earlier, Diagnostics& diagnostics,
                           const app_folders::MoveStep& step) {
    const AppConfig config = state.config();
    const auto theme = arrived(config.theme_color, earlier);
    const auto game = arrived(config.game_dir, earlier);
    if (!theme && !game) return;
    auto written = state.update_config([&](AppConfig& c) {
        if (theme && c.theme_color == config.theme_color) c.theme_color = *theme;
        if (game && c.game_dir == config.game_dir) c.game_dir = *game;
    });
    if (!written) diagnostics.say(fmt::format("保存迁移后的设置失败: {}\n", written.error().message));
    if (step) step("settings followed");
}

}  // namespace

CoreStart begin_core(const StartupFolders& folders, Diagnostics& diagnostics, std::shared_ptr<CredentialStore> store,
                     const app_folders::MoveStep& step) {
    auto unmoved = migrate_earlier_folder(folders, diagnostics, step);
    std::error_code ec;
    fs::create_directories(folders.game_dir, ec);
    // Before the first read: a save killed part-way left its temporary beside the settings file.
    files::remove_stale_temp_siblings(folders.config_path.parent_path(), files::Depth::folder);
    auto loaded = load_settings(folders.config_path, *store);
    auto state = std::make_unique<AppState>(folders.config_path, folders.game_dir, std::move(loaded.config),
                                            std::move(store), std::move(loaded.secrets));
    state->finish_cleared_secrets();
    if (folders.earlier) follow_moved_settings(*state, *folders.earlier, diagnostics, step);
    return {std::move(state), std::move(unmoved)};
}

std::unique_ptr<AppState> start_core(const StartupFolders& folders, Diagnostics& diagnostics,
                                     std::shared_ptr<CredentialStore> store) {
    return begin_core(folders, diagnostics, std::move(store)).state;
}

void remove_unfinished_writes(const fs::path& game_dir, const fs::path& music_root) {
    files::remove_stale_temp_siblings(game_dir, files::Depth::tree);
    if (!music_root.empty()) files::remove_stale_temp_siblings(music_root, files::Depth::tree);
}

}  // namespace orvel
