#pragma once
// The shared application state, one per process, handed to every command through CommandContext.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "main/app_config.h"
#include "main/settings_file.h"
#include "platform/credentials.h"
#include "platform/result.h"

namespace orvel {

// Whether a settings write first creates the folder that holds orvel_config.json.
enum class SettingsFolder { keep, create };

class AppState {
public:
    // `held_back`: secrets whose store read failed at start-up (load_settings gives them).
    AppState(std::filesystem::path config_path, AppConfig initial, std::shared_ptr<CredentialStore> store,
             HeldBackSecrets held_back = {});

    const std::filesystem::path& config_path() const { return config_path_; }

    // A copy of the record taken under the settings lock (held only for the copy).
    AppConfig config() const;

    // The one write path: lock, change, render with config_to_pretty_json (which brings the
    // credential store in line), write orvel_config.json atomically (mode 0600), refresh the game
    // folder snapshot, unlock. The change stays in memory even when rendering or writing fails.
    // With SettingsFolder::create the settings folder is created (with its parents) before rendering;
    // its failure is the system's text and nothing is written.
    Result<void> update_config(const std::function<void(AppConfig&)>& change,
                               SettingsFolder folder = SettingsFolder::keep);

    // The game folder in use, from a snapshot every settings writer refreshes: never blocked by a
    // save in progress, never silently another folder. The configured text is used as written (an
    // empty text gives an empty path); none configured gives default_game_dir().
    std::filesystem::path game_dir() const;

    std::atomic<bool>& cancel_flag() { return cancel_flag_; }
    // The store itself; writers never touch it directly (update_config keeps it in line).
    CredentialStore& credentials() { return secrets_.store(); }

    // The pending device-code sign-in; its type belongs to the accounts subsystem.
    std::mutex device_auth_mutex;  // guards device_auth
    std::shared_ptr<void> device_auth;

private:
    std::filesystem::path config_path_;
    mutable std::mutex config_mutex_;  // guards config_ and secrets_; held through the file write
    AppConfig config_;
    SecretSync secrets_;
    mutable std::mutex game_dir_mutex_;  // guards game_dir_snapshot_ (short, never across I/O)
    std::optional<std::string> game_dir_snapshot_;
    std::atomic<bool> cancel_flag_{false};
};

// <HOME>/Library/Application Support/Orvel; `./Library/Application Support/Orvel` when HOME is unset
// or not UTF-8. Creates nothing.
std::filesystem::path orvel_data_dir();
// <HOME>/Library/Application Support/Orvel/.minecraft, HOME taken as raw bytes; `Orvel/.minecraft`
// (relative to the working folder) when HOME is unset. Creates nothing.
std::filesystem::path default_game_dir();

}  // namespace orvel
