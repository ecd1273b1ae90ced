/*
 * Chooses the folders, moves a game folder left at the old place, loads the settings and builds
 * the AppState from them. start_core runs these steps in a fixed order: the move must come before
 * the new folder is created, because it is skipped as soon as that folder exists. A failed move or
 * folder creation does not stop the start; the outcome of an attempted move goes to the
 * diagnostics stream.
 */
#include "main/startup.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "main/settings_file.h"
#include "platform/fs.h"

namespace orvel {

namespace fs = std::filesystem;

StartupFolders startup_folders() {
    StartupFolders folders;
    folders.game_dir = default_game_dir();
    auto home = files::home_text();
    // Without a home text this becomes the relative path ".minecraft", looked up in the working
    // folder.
    folders.old_game_dir = fs::path(home ? *home : std::string()) / ".minecraft";
    // The settings file lies inside the game folder, so it has to be located and read after the
    // move.
    folders.config_path = folders.game_dir / "orvel_config.json";
    return folders;
}

void migrate_old_game_dir(const StartupFolders& folders, std::ostream& diagnostics) {
    std::error_code ec;
    // Even an empty new folder ends the migration here: nothing is merged and nothing is
    // overwritten.
    if (fs::exists(folders.game_dir, ec)) return;
    if (!fs::exists(folders.old_game_dir, ec)) return;
    // A parent that cannot be created shows up as the rename's failure below.
    fs::create_directories(folders.game_dir.parent_path(), ec);
    // A rename cannot cross file systems; it then fails and leaves the old folder whole. The call
    // also resets `ec`, so the test below sees the rename's outcome alone.
    fs::rename(folders.old_game_dir, folders.game_dir, ec);
    if (ec) {
        diagnostics << fmt::format("迁移游戏目录失败（保留原目录，使用新目录）: {}\n", ec.message());
    } else {
        diagnostics << fmt::format("已迁移游戏目录: {} → {}\n", quoted_path(folders.old_game_dir),
                                   quoted_path(folders.game_dir));
    }
    diagnostics.flush();
}

std::unique_ptr<AppState> start_core(std::ostream& diagnostics, std::shared_ptr<CredentialStore> store) {
    auto folders = startup_folders();
    migrate_old_game_dir(folders, diagnostics);
    std::error_code ec;
    // `ec` is not looked at: the start goes on to load_settings even when the folder could not be
    // made.
    fs::create_directories(folders.game_dir, ec);
    auto loaded = load_settings(folders.config_path, *store);
    // The store is lent to load_settings above before its pointer is moved away here; swapping the
    // two would dereference an empty pointer.
    return std::make_unique<AppState>(folders.config_path, std::move(loaded.config), std::move(store),
                                      std::move(loaded.held_back));
}

std::string quoted_path(const fs::path& path) {
    const std::string& text = path.native();
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\0': out += "\\0"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        out += fmt::format("\\u{{{:x}}}", c);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        // A well-formed multi-byte character is kept; any other byte is shown by its value.
        std::size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // The length test comes first, so the loop never reads past the end when the text stops
        // inside a character.
        bool well_formed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; well_formed && k < length; ++k)
            well_formed = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (well_formed) {
            out.append(text, i, length);
            i += length;
        } else {
            out += fmt::format("\\x{:02X}", c);
            // Only one byte is passed over, and the next is judged afresh: E4 B8 at the end of the
            // text gives \xE4\xB8.
            ++i;
        }
    }
    out += "\"";
    return out;
}

}  // namespace orvel
