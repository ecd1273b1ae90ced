#pragma once
// orvel_config.json and the credential store: the start-up read and the one way a record becomes
// file text.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "platform/credentials.h"
#include "platform/result.h"

namespace orvel {

// Secret keys whose store read failed at start-up, with the value the record held for each then.
// Such a secret may still sit in the store (a locked keyring, a busy D-Bus), so a later write leaves
// its item alone until the record's value for it changes.
using HeldBackSecrets = std::map<std::string, std::optional<std::string>>;

// Keeps the credential store in line with the record's secret fields. Used only under the settings
// lock (AppState owns the one instance).
class SecretSync {
public:
    explicit SecretSync(std::shared_ptr<CredentialStore> store, HeldBackSecrets held_back = {});

    // For each secret key in order: a non-empty value is stored, none (or an empty text) deletes the
    // item; a held-back key whose value is unchanged is skipped. Stops at the store's first refusal
    // and returns its text.
    Result<void> bring_in_line(const AppConfig& config);
    // The keys whose deletion in the last bring_in_line found no store (no Secret Service): their
    // items may still be there once the service is back.
    const std::vector<std::string>& unreached() const { return unreached_; }
    // From now on `key` follows the record like any other, held back or not: the next bring_in_line
    // stores or removes its item whatever the store may still hold.
    void release(const std::string& key);

    CredentialStore& store() { return *store_; }
    const HeldBackSecrets& held_back() const { return held_back_; }

private:
    std::shared_ptr<CredentialStore> store_;
    HeldBackSecrets held_back_;
    std::vector<std::string> unreached_;
};

// Brings the store in line with the record's secrets, then renders the settings file's text
// (render_config_file). Nothing is rendered when the store refuses a change.
Result<std::string> config_to_pretty_json(const AppConfig& config, SecretSync& secrets);

struct LoadedSettings {
    AppConfig config;
    HeldBackSecrets held_back;
};

// The start-up read: the file at `config_path` as a record, or the fresh record when it is missing,
// unreadable, not UTF-8 or not a record (silently; the file is not touched). Then each secret the file
// did not give a non-empty value for is taken from the store; a store that cannot be read counts as
// holding nothing, and that key is held back (see HeldBackSecrets). The two Microsoft tokens are taken
// only while the file names the signed-in account (`ms_uuid`); otherwise they are not read, and the
// first write removes their items.
LoadedSettings load_settings(const std::filesystem::path& config_path, CredentialStore& store);

}  // namespace orvel
