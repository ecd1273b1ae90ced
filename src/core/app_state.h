#pragma once
// The shared application state, one per process, handed to every command through CommandContext.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/settings_file.h"
#include "platform/app_folders.h"
#include "platform/credentials.h"
#include "platform/result.h"

namespace orvel {

// Whether a settings write first creates the folder that holds orvel_config.json.
enum class SettingsFolder { keep, create };

class AppState {
public:
    // `default_game_dir`: the game folder when the settings name none (start-up's default_game_dir).
    // `at_start`: what start-up learnt of the store (load_settings gives it).
    AppState(std::filesystem::path config_path, std::filesystem::path default_game_dir, AppConfig initial,
             std::shared_ptr<CredentialStore> store, StoreAtStart at_start = {});

    const std::filesystem::path& config_path() const { return config_path_; }

    // A copy of the record taken under the settings lock (held only for the copy). Never waits for a
    // write in progress: the lock is not held across the credential store's calls or the file write.
    AppConfig config() const;

    // The one write path: under the settings lock, change the record and refresh the game folder
    // snapshot; then, one writer at a time, render the newest record with config_to_pretty_json
    // (which brings the credential store in line) and write orvel_config.json atomically (mode 0600).
    // The store's calls (D-Bus, perhaps waiting on a keyring's unlock prompt) and the file's fsync
    // happen outside the settings lock, so readers and other commands never wait for them; only
    // another writer does. A writer whose change a later write already put on disk returns at once.
    // Writes of the file never interleave and never go back to an older record. A file that already
    // holds the rendered text is left as it is. The change stays in memory even when rendering or
    // writing fails.
    // With SettingsFolder::create the settings folder is created (with its parents) before rendering;
    // its failure is the system's text and nothing is written.
    Result<void> update_config(const std::function<void(AppConfig&)>& change,
                               SettingsFolder folder = SettingsFolder::keep);
    // The same write, and the secret keys `settled` are brought in line with the record even when
    // their store read failed at start-up: a sign-out must remove what a locked keyring may still
    // hold, or the next start signs the player in again. Always writes, even when a later write
    // already holds the change. Gives the keys of `settled` whose deletion found no store (no Secret
    // Service): their items may still be there when it is back.
    Result<std::vector<std::string>> update_config_settling(const std::function<void(AppConfig&)>& change,
                                                            const std::vector<std::string>& settled);

    // Removes the items of secrets cleared while no store could be reached (the settings file's record
    // of them), when a store can be reached now, and writes the file without the record. Start-up
    // calls it; nothing happens without such a record or a store.
    void finish_cleared_secrets();

    // The game folder in use, from a snapshot every settings writer refreshes: never blocked by a
    // save in progress, never silently another folder. The configured text is used as written (an
    // empty text gives an empty path); none configured gives the default game folder it was made with.
    std::filesystem::path game_dir() const;

    std::atomic<bool>& cancel_flag() { return cancel_flag_; }
    // The store itself; writers never touch it directly (update_config keeps it in line).
    CredentialStore& credentials() { return secrets_.store(); }

private:
    // `unreached`, when given, gets the keys of `settled` whose deletion found no store.
    Result<void> write(const std::function<void(AppConfig&)>& change, SettingsFolder folder,
                       const std::vector<std::string>& settled, std::vector<std::string>* unreached = nullptr);

    std::filesystem::path config_path_;
    std::filesystem::path default_game_dir_;
    mutable std::mutex config_mutex_;  // the settings lock: guards config_ and changes_; never held across I/O
    AppConfig config_;
    std::uint64_t changes_ = 0;  // how many changes config_ has had
    std::mutex write_mutex_;     // guards secrets_ and written_; held through the store calls and the file write
    SecretSync secrets_;
    std::uint64_t written_ = 0;  // the count of changes that the store and the file hold
    mutable std::mutex game_dir_mutex_;  // guards game_dir_snapshot_ (short, never across I/O)
    std::optional<std::string> game_dir_snapshot_;
    std::atomic<bool> cancel_flag_{false};
};

// The data folder, the launcher's application folder (platform/app_folders.h) as `env` names it: on
// Linux $XDG_DATA_HOME/com.quendry.orvel, else ~/.local/share/com.quendry.orvel; a variable that is
// not UTF-8 counts as unset, and with neither `./Library/Application Support/Orvel`. Creates nothing.
std::filesystem::path orvel_data_dir(const app_folders::EnvLookup& env);
// `.minecraft` in the application folder, the variables taken as raw bytes; `Orvel/.minecraft`
// (relative to the working folder) when neither is set. Creates nothing.
std::filesystem::path default_game_dir(const app_folders::EnvLookup& env);

}  // namespace orvel
