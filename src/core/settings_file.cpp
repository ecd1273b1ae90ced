#include "core/settings_file.h"

#include <algorithm>
#include <utility>

#include "platform/fs.h"

namespace orvel {

SecretSync::SecretSync(std::shared_ptr<CredentialStore> store, HeldBackSecrets held_back)
    : store_(std::move(store)), held_back_(std::move(held_back)) {}

Result<void> SecretSync::bring_in_line(const AppConfig& config) {
    unreached_.clear();
    for (auto key_view : SECRET_KEYS) {
        std::string key(key_view);
        auto value = secret_value(config, key);
        auto held = held_back_.find(key);
        if (held != held_back_.end() && held->second == value) continue;
        if (value) {
            ORVEL_CHECK(store_->store(key, *value));
        } else {
            ORVEL_TRY(removal, store_->remove_reporting(key));
            if (removal == Removal::no_store) unreached_.push_back(key);
        }
        // The store now holds what the record says; from here on the key is kept in line as usual.
        if (held != held_back_.end()) held_back_.erase(held);
    }
    return {};
}

void SecretSync::release(const std::string& key) { held_back_.erase(key); }

Result<std::string> config_to_pretty_json(const AppConfig& config, SecretSync& secrets) {
    ORVEL_CHECK(secrets.bring_in_line(config));
    return render_config_file(config);
}

LoadedSettings load_settings(const std::filesystem::path& config_path, CredentialStore& store) {
    LoadedSettings loaded{AppConfig::fresh(), {}};
    bool record_read = false;
    if (auto text = files::read_text(config_path)) {
        if (auto parsed = config_from_json_text(*text)) {
            loaded.config = std::move(*parsed);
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
        auto item = store.read(key);
        if (!item) {
            loaded.held_back[key] = secret_value(loaded.config, key);
            continue;
        }
        if (*item) set_secret(loaded.config, key, std::move(**item));
    }
    return loaded;
}

}  // namespace orvel
