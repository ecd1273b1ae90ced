#pragma once
// Start-up before the window: folders, the one-time move of an old game folder, the settings read and
// the shared state. main.cpp only adds the shell; tests run this part without a window.
#include <filesystem>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"

namespace orvel {

struct StartupFolders {
    std::filesystem::path game_dir;      // default_game_dir()
    std::filesystem::path old_game_dir;  // <HOME>/.minecraft (HOME as text, else `.minecraft`)
    std::filesystem::path config_path;   // orvel_config.json in the default game folder
};

StartupFolders startup_folders();

// Moves the old game folder into place when the default one does not exist yet and the old one does,
// and says so on `diagnostics` ("已迁移游戏目录: ..." or the failure line). Nothing otherwise.
void migrate_old_game_dir(const StartupFolders& folders, Diagnostics& diagnostics);

// Everything before the shell: migration, the default game folder (a failure to create it is left to
// later operations), the settings (file, else the fresh record; secrets from the store) and AppState.
std::unique_ptr<AppState> start_core(Diagnostics& diagnostics, std::shared_ptr<CredentialStore> store);

// The temporaries that writes cut short by a kill left in the game folder (downloads of mods, packs
// and game files that no task will go on with; the settings file's) and in the music library
// (imports): a start-up job, run once no task of this run writes yet. Mirror downloads keep their
// own fixed "<name>.tmp", which the next fetch takes up again; those stay.
void remove_unfinished_writes(const std::filesystem::path& game_dir, const std::filesystem::path& music_root);

}  // namespace orvel
