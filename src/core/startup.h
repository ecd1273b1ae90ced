#pragma once
// Start-up before the window: folders, the one-time move of an earlier build's folder, the settings
// read and the shared state. main.cpp only adds the shell; tests run this part without a window.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/unmoved_folder.h"
#include "platform/app_folders.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"

namespace orvel {

struct StartupFolders {
    std::filesystem::path data_dir;     // orvel_data_dir
    std::filesystem::path game_dir;     // default_game_dir
    std::filesystem::path config_path;  // orvel_config.json in the default game folder
    // What an earlier build left to move into place (app_folders::earlier_folder, read as text); on
    // Linux the old ~/Library/Application Support/Orvel, never ~/.minecraft.
    std::optional<app_folders::EarlierFolder> earlier;
};

// The folders as the environment `env` names them (HOME, XDG_DATA_HOME): start-up is handed the one
// lookup app/main.cpp makes, a test one of its own. Creates nothing.
StartupFolders startup_folders(const app_folders::EnvLookup& env);

// Moves the earlier build's folder into place while there is one to move (app_folders::EarlierFolder
// says when) and says so on `diagnostics` ("已迁移游戏目录: ..." or the failure line, which keeps the
// old folder); an empty one is only removed. Answers the folder when it could not be moved. `step`
// hears each step of the move (app_folders::MoveStep).
std::optional<UnmovedFolder> migrate_earlier_folder(const StartupFolders& folders, Diagnostics& diagnostics,
                                                    const app_folders::MoveStep& step = {});

// A setting's absolute path inside `earlier.from`, as the same path under `earlier.to`; nullopt for
// any other text (unset, empty, relative, outside the moved folder).
std::optional<std::string> moved_along(const std::optional<std::string>& text, const app_folders::EarlierFolder& earlier);

struct CoreStart {
    std::unique_ptr<AppState> state;
    std::optional<UnmovedFolder> unmoved;  // the earlier build's folder, when it could not be moved
};

// Everything before the shell, in `folders`: the move of the earlier folder, the default game folder (a failure to
// create it is left to later operations), the settings (file, else the fresh record; secrets from the
// store; the items of keys cleared without a store removed once one answers) and AppState. The
// settings' paths into the earlier folder (a background, a game folder) follow it at every start that
// finds what they named moved, so a move cut short or finished by a later start loses neither. `step`
// hears each step of the move and "settings followed" after that write: for tests that stop the start
// there, as a kill would; start-up itself passes none.
CoreStart begin_core(const StartupFolders& folders, Diagnostics& diagnostics, std::shared_ptr<CredentialStore> store,
                     const app_folders::MoveStep& step = {});
// The same, for callers that need only the state.
std::unique_ptr<AppState> start_core(const StartupFolders& folders, Diagnostics& diagnostics,
                                     std::shared_ptr<CredentialStore> store);

// The temporaries that writes cut short by a kill left in the game folder (downloads of mods, packs
// and game files that no task will go on with; the settings file's) and in the music library
// (imports): a start-up job, run once no task of this run writes yet. Mirror downloads keep their
// own fixed "<name>.tmp", which the next fetch takes up again; those stay.
void remove_unfinished_writes(const std::filesystem::path& game_dir, const std::filesystem::path& music_root);

}  // namespace orvel
