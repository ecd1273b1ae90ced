#include "core/settings_file.h"

#include <utility>

#include "platform/fs.h"

namespace orvel {

SecretSync::SecretSync(std::shared_ptr<CredentialStore> store, HeldBackSecrets held_back)
    : store_(std::move(store)), held_back_(std::move(held_back)) {}

Result<void> SecretSync::bring_in_line(const AppConfig& config) {
    for (auto key_view : SECRET_KEYS) {
        std::string key(key_view);
        auto value = secret_value(config, key);
        auto held = held_back_.find(key);
        if (held != held_back_.end() && held->second == value) continue;
        if (value) {
            ORVEL_CHECK(store_->store(key, *value));
        } else {
            ORVEL_CHECK(store_->remove(key));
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
    if (auto text = files::read_text(config_path)) {
        if (auto parsed = config_from_json_text(*text)) loaded.config = std::move(*parsed);
    }
    for (auto key_view : SECRET_KEYS) {
        std::string key(key_view);
        // A secret the file still holds wins; the first write then moves it into the store.
        if (secret_value(loaded.config, key)) continue;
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
