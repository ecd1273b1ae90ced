#pragma once
// The credential store: one secret per account under one service. On Linux libsecret items; never a
// plaintext fallback. An interface so tests can use the in-memory store.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/result.h"

namespace orvel {

// Whether a call found a store to ask. Without a Secret Service a deletion "succeeds", yet the item
// may still be kept for when the service is back, and a read finds nothing, yet the item may be there
// then: a caller whose deletion must not be lost (a sign-out, a cleared key), or who must not take
// "nothing" for "no item" (a later write would delete what it never saw), is told so.
enum class Reach { reached, no_store };
// What a deletion found: the store (the item is gone now, or was never there), or no store at all.
using Removal = Reach;

// What a read found: the item's value (none: no such item, or no store), and whether a store answered.
struct Lookup {
    std::optional<std::string> value;
    Reach store = Reach::reached;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Value of the item, none when absent; an error when the store cannot be read.
    virtual Result<std::optional<std::string>> read(const std::string& account) = 0;
    // The same read, saying whether it reached a store. A store that is always there reaches it.
    virtual Result<Lookup> read_reporting(const std::string& account) {
        return read(account).map([](std::optional<std::string> value) { return Lookup{std::move(value)}; });
    }
    // Adds the item or replaces its value.
    virtual Result<void> store(const std::string& account, const std::string& secret) = 0;
    // Deletes the item; an absent item, or no store at all, is no error.
    virtual Result<void> remove(const std::string& account) = 0;
    // The same deletion, saying whether it reached a store. A store that is always there reaches it.
    virtual Result<Removal> remove_reporting(const std::string& account) {
        return remove(account).map([] { return Removal::reached; });
    }
};

inline constexpr const char* CREDENTIAL_SERVICE = "com.quendry.orvel";

// libsecret, service CREDENTIAL_SERVICE: items carry the attributes `service` and `account`, so
// `secret-tool lookup service com.quendry.orvel account KEY` finds them. Storing an empty secret
// removes the item. Without a Secret Service, reads find nothing, removals succeed and storing fails.
// A call that fails as a session with a keyring that has quit since does (a new daemon in its place
// knows neither its name nor its session) is made once more with a new session.
std::shared_ptr<CredentialStore> system_credential_store();

// Whether a libsecret failure (its GError domain and code) means that there is no Secret Service
// here, so that reads find nothing and deletes succeed; any other failure is reported.
bool secret_service_absent(std::uint32_t domain, int code);

// For tests: items held in memory. `fail_writes` makes store/remove fail, `fail_reads` makes read fail.
// `absent` makes it behave as the system store does without a Secret Service: reads find nothing,
// removals succeed without touching the items (they are there again once `absent` is cleared), and
// storing a non-empty secret fails.
class MemoryCredentialStore : public CredentialStore {
public:
    Result<std::optional<std::string>> read(const std::string& account) override;
    Result<Lookup> read_reporting(const std::string& account) override;
    Result<void> store(const std::string& account, const std::string& secret) override;
    Result<void> remove(const std::string& account) override;
    Result<Removal> remove_reporting(const std::string& account) override;
    // The items now held, for assertions.
    std::map<std::string, std::string> items() const;

    std::atomic<bool> fail_writes{false};
    std::atomic<bool> fail_reads{false};
    std::atomic<bool> absent{false};

private:
    mutable std::mutex mutex_;  // guards items_
    std::map<std::string, std::string> items_;
};

std::shared_ptr<CredentialStore> memory_credential_store();

}  // namespace orvel
