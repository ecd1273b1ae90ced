#include "core/app_state.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/app_folders.h"
#include "platform/fs.h"

namespace orvel {

namespace fs = std::filesystem;

AppState::AppState(fs::path config_path, fs::path default_game_dir, AppConfig initial,
                   std::shared_ptr<CredentialStore> store, StoreAtStart at_start)
    : config_path_(std::move(config_path)),
      default_game_dir_(std::move(default_game_dir)),
      config_(std::move(initial)),
      secrets_(std::move(store), std::move(at_start)),
      game_dir_snapshot_(config_.game_dir) {}

AppConfig AppState::config() const {
    std::lock_guard lock(config_mutex_);
    return config_;
}

Result<void> AppState::update_config(const std::function<void(AppConfig&)>& change, SettingsFolder folder) {
    return write(change, folder, {});
}

Result<std::vector<std::string>> AppState::update_config_settling(const std::function<void(AppConfig&)>& change,
                                                                  const std::vector<std::string>& settled) {
    std::vector<std::string> unreached;
    ORVEL_CHECK(write(change, SettingsFolder::keep, settled, &unreached));
    return unreached;
}

Result<void> AppState::write(const std::function<void(AppConfig&)>& change, SettingsFolder folder,
                             const std::vector<std::string>& settled, std::vector<std::string>* unreached) {
    std::uint64_t mine = 0;
    {
        std::lock_guard lock(config_mutex_);
        change(config_);
        mine = ++changes_;
        // Taken inside the settings lock, so snapshots follow the record in change order.
        std::lock_guard snapshot(game_dir_mutex_);
        game_dir_snapshot_ = config_.game_dir;
    }

    std::lock_guard writing(write_mutex_);
    for (const auto& key : settled) secrets_.release(key);
    // A write that began after this change took the newest record, so it holds this change too; but
    // it may have left a held-back item alone, which a settling write must not.
    if (written_ >= mine && settled.empty()) return {};
    if (folder == SettingsFolder::create) {
        std::error_code ec;
        fs::create_directories(config_path_.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    AppConfig newest;
    std::uint64_t newest_changes = 0;
    {
        std::lock_guard lock(config_mutex_);
        newest = config_;
        newest_changes = changes_;
    }
    ORVEL_TRY(text, config_to_pretty_json(newest, secrets_));
    if (unreached != nullptr)
        for (const auto& key : secrets_.unreached())
            if (std::find(settled.begin(), settled.end(), key) != settled.end()) unreached->push_back(key);
    // A change that leaves the text as the file has it (a page saving what it read) writes nothing.
    if (auto on_disk = files::read_text(config_path_); !on_disk || *on_disk != text)
        ORVEL_CHECK(files::write_atomic(config_path_, text, 0600));
    written_ = newest_changes;
    return {};
}

void AppState::finish_cleared_secrets() {
    {
        std::lock_guard writing(write_mutex_);
        if (secrets_.cleared().empty()) return;
    }
    // A write of the unchanged record: the cleared keys' deletions are tried again, as at every write.
    (void)update_config([](AppConfig&) {});
}

fs::path AppState::game_dir() const {
    std::optional<std::string> configured;
    {
        std::lock_guard lock(game_dir_mutex_);
        configured = game_dir_snapshot_;
    }
    if (configured) return fs::path(*configured);
    return default_game_dir_;
}

// The data folder's path is given to the page as text (the stored background), so its environment
// must be UTF-8; the game folder is only ever used as a path, so any bytes count there.
fs::path orvel_data_dir(const app_folders::EnvLookup& env) { return app_folders::data_folder(app_folders::text_values(env)); }

fs::path default_game_dir(const app_folders::EnvLookup& env) { return app_folders::default_game_folder(env); }

}  // namespace orvel
