#pragma once
// Start-up before the window: folders, the one-time move of an earlier build's folder, the settings
// read and the shared state. main.cpp only adds the shell; tests run this part without a window.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "platform/app_folders.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"

namespace orvel {

struct StartupFolders {
    std::filesystem::path game_dir;     // default_game_dir()
    std::filesystem::path config_path;  // orvel_config.json in the default game folder
    // What an earlier build left to move into place (app_folders::earlier_folder); on Linux the old
    // ~/Library/Application Support/Orvel, never ~/.minecraft.
    std::optional<app_folders::EarlierFolder> earlier;
};

StartupFolders startup_folders();

// Moves the earlier build's folder into place when that was not done yet and the folder is there,
// and says so on `diagnostics` ("已迁移游戏目录: ..." or the failure line, which keeps the old
// folder). Nothing otherwise. True when the folder moved.
bool migrate_earlier_folder(const StartupFolders& folders, Diagnostics& diagnostics);

// A setting's absolute path inside `earlier.from`, as the same path under `earlier.to`; nullopt for
// any other text (unset, empty, relative, outside the moved folder).
std::optional<std::string> moved_along(const std::optional<std::string>& text, const app_folders::EarlierFolder& earlier);

// Everything before the shell: the move of the earlier folder (with the settings' paths that pointed
// into it following it), the default game folder (a failure to create it is left to
// later operations), the settings (file, else the fresh record; secrets from the store) and AppState.
std::unique_ptr<AppState> start_core(Diagnostics& diagnostics, std::shared_ptr<CredentialStore> store);

// The temporaries that writes cut short by a kill left in the game folder (downloads of mods, packs
// and game files that no task will go on with; the settings file's) and in the music library
// (imports): a start-up job, run once no task of this run writes yet. Mirror downloads keep their
// own fixed "<name>.tmp", which the next fetch takes up again; those stay.
void remove_unfinished_writes(const std::filesystem::path& game_dir, const std::filesystem::path& music_root);

}  // namespace orvel
