#pragma once
// orvel_config.json and the credential store: the start-up read and the one way a record becomes
// file text.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "platform/credentials.h"
#include "platform/result.h"

namespace orvel {

// Secret keys whose store read failed at start-up or found no store, with the value the record held
// for each then. Such a secret may still sit in the store (a locked keyring, a busy D-Bus, a keyring
// not running yet), so a later write leaves its item alone until the record's value for it changes.
using HeldBackSecrets = std::map<std::string, std::optional<std::string>>;

// What start-up learnt of the store, which decides what the first writes touch.
struct StoreAtStart {
    HeldBackSecrets held_back;
    // What the store answered for the keys it was asked about (none: no item).
    std::map<std::string, std::optional<std::string>> found;
    // Keys cleared while no store could be reached, as the settings file records them
    // (`pending_secret_removals`): their items are removed at the first write that reaches a store,
    // and never read back before that.
    std::set<std::string> cleared;
};

// Keeps the credential store in line with the record's secret fields. Used only by the one writer at
// a time (AppState owns the one instance). It remembers what the store holds for each key, so a write
// touches only the items whose value changed: a write that clears a secret never depends on storing
// the others, and one that changes no secret does not call the store at all.
class SecretSync {
public:
    explicit SecretSync(std::shared_ptr<CredentialStore> store, StoreAtStart at_start = {});

    // For each secret key whose value differs from what the store is known to hold (every key the
    // store was not asked about yet), skipping a held-back key whose value is unchanged: first the
    // deletions (none, or an empty text), then the stores of non-empty values, each in the record's
    // field order. A deletion that finds no store (no Secret Service) is tried again at the next
    // write; for the keys of CLEARED_RECORD_KEYS it is recorded (cleared()). Stops at the store's
    // first refusal and returns its text.
    Result<void> bring_in_line(const AppConfig& config);
    // The keys whose deletion in the last bring_in_line found no store: their items may still be
    // there once the service is back.
    const std::vector<std::string>& unreached() const { return unreached_; }
    // From now on `key` is brought in line at every write until a store takes it, held back or not
    // and whatever the store was found to hold: its item may be there though the record never knew it.
    void release(const std::string& key);
    // The cleared keys whose items are still to be removed, for the settings file's record.
    const std::set<std::string>& cleared() const { return cleared_; }

    CredentialStore& store() { return *store_; }
    const HeldBackSecrets& held_back() const { return held_back_; }

private:
    std::shared_ptr<CredentialStore> store_;
    HeldBackSecrets held_back_;
    std::map<std::string, std::optional<std::string>> known_;  // what the store holds; a key absent: unknown
    std::set<std::string> cleared_;
    std::vector<std::string> unreached_;
};

// Brings the store in line with the record's secrets, then renders the settings file's text
// (render_config_file with the record of cleared keys). Nothing is rendered when the store refuses a
// change.
Result<std::string> config_to_pretty_json(const AppConfig& config, SecretSync& secrets);

struct LoadedSettings {
    AppConfig config;
    StoreAtStart secrets;
};

// The start-up read: the file at `config_path` as a record, or the fresh record when it is missing,
// unreadable, not UTF-8 or not a record (silently; the file is not touched). Then each secret the file
// did not give a non-empty value for is taken from the store; a store that cannot be read, or that is
// not there, counts as holding nothing, and that key is held back (see HeldBackSecrets). The two
// Microsoft tokens are taken only while the file names the signed-in account (`ms_uuid`); otherwise
// they are not read, and the first write removes their items. The keys the file records as cleared
// are not read either.
LoadedSettings load_settings(const std::filesystem::path& config_path, CredentialStore& store);

}  // namespace orvel
