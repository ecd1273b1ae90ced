#include "core/settings_file.h"

#include <algorithm>
#include <utility>

#include "platform/fs.h"

namespace orvel {

SecretSync::SecretSync(std::shared_ptr<CredentialStore> store, StoreAtStart at_start)
    : store_(std::move(store)),
      held_back_(std::move(at_start.held_back)),
      known_(std::move(at_start.found)),
      cleared_(std::move(at_start.cleared)) {
    // A cleared key's item is there until a deletion reaches the store.
    for (const auto& key : cleared_) known_.erase(key);
}

Result<void> SecretSync::bring_in_line(const AppConfig& config) {
    unreached_.clear();
    // Deletions first: what clears a secret never waits on storing another.
    for (const bool deleting : {true, false}) {
        for (auto key_view : SECRET_KEYS) {
            std::string key(key_view);
            auto value = secret_value(config, key);
            if (value.has_value() == deleting) continue;
            auto held = held_back_.find(key);
            if (held != held_back_.end() && held->second == value) continue;
            if (auto known = known_.find(key); known != known_.end() && known->second == value) continue;
            if (value) {
                ORVEL_CHECK(store_->store(key, *value));
            } else {
                ORVEL_TRY(removal, store_->remove_reporting(key));
                if (removal == Removal::no_store) {
                    // The item may still be there: tried again at every write until a store is reached.
                    unreached_.push_back(key);
                    known_.erase(key);
                    if (std::ranges::find(CLEARED_RECORD_KEYS, key_view) != CLEARED_RECORD_KEYS.end())
                        cleared_.insert(key);
                    if (held != held_back_.end()) held_back_.erase(held);
                    continue;
                }
            }
            // The store now holds what the record says; from here on the key is kept in line as usual.
            known_[key] = value;
            cleared_.erase(key);
            if (held != held_back_.end()) held_back_.erase(held);
        }
    }
    return {};
}

void SecretSync::release(const std::string& key) {
    held_back_.erase(key);
    known_.erase(key);
}

Result<std::string> config_to_pretty_json(const AppConfig& config, SecretSync& secrets) {
    ORVEL_CHECK(secrets.bring_in_line(config));
    return render_config_file(config, secrets.cleared());
}

LoadedSettings load_settings(const std::filesystem::path& config_path, CredentialStore& store) {
    LoadedSettings loaded{AppConfig::fresh(), {}};
    bool record_read = false;
    if (auto text = files::read_text(config_path)) {
        if (auto parsed = config_from_json_text(*text)) {
            loaded.config = std::move(*parsed);
            loaded.secrets.cleared = cleared_in_file(*text);
            record_read = true;
        }
    }
    // The settings file is the record of who is signed in. Microsoft tokens in the store belong to the
    // account it names; with none named, they outlived a sign-out that could not reach the store (no
    // Secret Service then) and are never taken: the first write removes them. A file that is missing
    // or unreadable records no sign-out: the player may delete it and stays signed in.
    const bool account_named = loaded.config.ms_uuid.has_value() || !record_read;
    for (auto key_view : SECRET_KEYS) {
        std::string key(key_view);
        // A secret the file still holds wins; the first write then moves it into the store.
        if (secret_value(loaded.config, key)) continue;
        if (!account_named && std::ranges::find(SIGN_IN_TOKEN_KEYS, key_view) != SIGN_IN_TOKEN_KEYS.end()) continue;
        // Cleared while the store was away: its item is the one the player removed.
        if (loaded.secrets.cleared.count(key)) continue;
        auto item = store.read_reporting(key);
        if (!item || item->store == Reach::no_store) {
            loaded.secrets.held_back[key] = secret_value(loaded.config, key);
            continue;
        }
        loaded.secrets.found[key] = item->value;
        if (item->value) set_secret(loaded.config, key, std::move(*item->value));
    }
    return loaded;
}

}  // namespace orvel
