#pragma once
// Where the launcher keeps its files: the one rule that start-up, the core's folder functions and
// the shell all ask.
//
// On Linux the launcher has one application folder, $XDG_DATA_HOME/com.quendry.orvel (else
// ~/.local/share/com.quendry.orvel): it is the data folder (the update workspace, the room tool's
// private folder, the background pictures), the shell's folder (plugins, the music library, the web
// view's storage) and the parent of the default game folder `.minecraft`. ~/.minecraft belongs to the
// official launcher and the programs that share it: nothing here names it.
// On macOS the data folder is ~/Library/Application Support/Orvel with the game folder inside it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::app_folders {

// The application's identifier, the folder's name (the shell's configuration says the same).
inline constexpr const char* IDENTIFIER = "com.quendry.orvel";

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment; an empty value counts as unset. Only app/main.cpp (and the platform's
// own shell) asks it: everything else is handed the lookup it makes.
EnvLookup process_env();
// `env` where a value that is not valid UTF-8 counts as unset too: for folders whose path the page is
// given as text.
EnvLookup text_values(EnvLookup env);
// text_values(process_env()).
EnvLookup process_env_text();

// $XDG_DATA_HOME/<IDENTIFIER> when that is an absolute path, else <HOME>/.local/share/<IDENTIFIER>;
// nullopt when neither is set. Creates nothing.
std::optional<std::filesystem::path> application_folder(const EnvLookup& env);

// The data folder: the application folder, else `./Library/Application Support/Orvel`.
std::filesystem::path data_folder(const EnvLookup& env);
// The default game folder: `.minecraft` in the application folder, else `Orvel/.minecraft`.
std::filesystem::path default_game_folder(const EnvLookup& env);

// A folder of an earlier build that start-up moves into the launcher's folder.
struct EarlierFolder {
    std::filesystem::path from;
    std::filesystem::path to;
    // Once this exists the move is done (or was never needed) and is not attempted again. None: the
    // move is done once `from` is gone or empty, and is attempted at every start until then, so one
    // that failed or was cut short is taken up again.
    std::optional<std::filesystem::path> done_when_exists;
    // Removed after a move when it left them empty, innermost first.
    std::vector<std::filesystem::path> emptied_parents;
    // The entry of `from` that a merge moves after all the others.
    std::optional<std::filesystem::path> moved_last;
};

// On Linux: <HOME>/Library/Application Support/Orvel, where earlier builds kept the data and game
// folders, into the data folder, until it is gone or empty; nothing when HOME is unset. On macOS:
// <HOME>/.minecraft into the default game folder, done once that exists. `env` reads text
// (process_env_text).
std::optional<EarlierFolder> earlier_folder(const EnvLookup& env);

// Called with the name of each step of a move once it is done ("moved <entry>" after each rename,
// the entry relative to `from`, "." for the whole folder; "emptied" once `from` and the emptied parents
// are gone): for tests that stop a move at a chosen step, as a kill would.
using MoveStep = std::function<void(const std::string& step)>;

// Moves `folder.from` to `folder.to`: one rename when `to` does not exist yet (its parents are
// created); else each entry of `from` joins those of `to` (`moved_last` last), a folder present on
// both sides merged entry by entry, none replacing an entry already there, and the emptied folders of
// `from` removed. A name taken on both sides by anything but two folders fails the move before
// anything moves. On any failure the entries this call moved go back, and the error is the system's
// text (for a name on both sides with the path). Then the emptied parents go. A move cut short by a
// kill is taken up by the next call: what moved is no longer in `from`. Expects `from` to be a folder.
Result<void> move_earlier_folder(const EarlierFolder& folder, const MoveStep& step = {});

}  // namespace orvel::app_folders
