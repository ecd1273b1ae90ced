#pragma once
// The shared application state, one per process, handed to every command through CommandContext.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "main/app_config.h"
#include "platform/credentials.h"
#include "platform/result.h"

namespace orvel {

class AppState {
public:
    AppState(std::filesystem::path config_path, AppConfig initial, std::shared_ptr<CredentialStore> store);

    const std::filesystem::path& config_path() const { return config_path_; }

    // A copy of the record taken under the settings lock (held only for the copy).
    AppConfig config() const;

    // The one write path: lock, change, render with config_to_pretty_json (which brings the
    // credential store in line), write orvel_config.json atomically (mode 0600), refresh the game
    // folder snapshot, unlock. The change stays in memory even when rendering or writing fails.
    Result<void> update_config(const std::function<void(AppConfig&)>& change);

    // The game folder in use, from a snapshot every settings writer refreshes: never blocked by a
    // save in progress, never silently another folder.
    std::filesystem::path game_dir() const;

    std::atomic<bool>& cancel_flag() { return cancel_flag_; }
    CredentialStore& credentials() { return *credentials_; }

    // The pending device-code sign-in; its type belongs to the accounts subsystem.
    std::mutex device_auth_mutex;  // guards device_auth
    std::shared_ptr<void> device_auth;

private:
    std::filesystem::path config_path_;
    mutable std::mutex config_mutex_;  // guards config_
    AppConfig config_;
    mutable std::mutex game_dir_mutex_;  // guards game_dir_snapshot_ (short, never across I/O)
    std::optional<std::string> game_dir_snapshot_;
    std::atomic<bool> cancel_flag_{false};
    std::shared_ptr<CredentialStore> credentials_;
};

// <HOME>/Library/Application Support/Orvel (relative to the working folder when HOME is unset).
std::filesystem::path orvel_data_dir();
// <HOME>/Library/Application Support/Orvel/.minecraft (Orvel/.minecraft when HOME is unset).
std::filesystem::path default_game_dir();

}  // namespace orvel
