#pragma once
// The credential store: one secret per account under one service. On Linux libsecret items; never a
// plaintext fallback. An interface so tests can use the in-memory store.
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace orvel {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Value of the item, none when absent; an error when the store cannot be read.
    virtual Result<std::optional<std::string>> read(const std::string& account) = 0;
    // Adds the item or replaces its value.
    virtual Result<void> store(const std::string& account, const std::string& secret) = 0;
    // Deletes the item; an absent item is no error.
    virtual Result<void> remove(const std::string& account) = 0;
};

inline constexpr const char* CREDENTIAL_SERVICE = "com.quendry.orvel";

// libsecret, service CREDENTIAL_SERVICE.
std::shared_ptr<CredentialStore> system_credential_store();
// For tests: items held in memory; `fail_writes` makes store/remove fail.
std::shared_ptr<CredentialStore> memory_credential_store();

}  // namespace orvel
