#pragma once
// Items of the real keyring under a name of one test run, so that a run outside CI leaves the
// developer's own sign-in alone.
#include <memory>
#include <optional>
#include <string>

#include "platform/credentials.h"

namespace orvel::testing {

class PrefixedStore : public CredentialStore {
public:
    PrefixedStore(std::shared_ptr<CredentialStore> inner, std::string prefix)
        : inner_(std::move(inner)), prefix_(std::move(prefix)) {}
    Result<std::optional<std::string>> read(const std::string& a) override { return inner_->read(prefix_ + a); }
    Result<void> store(const std::string& a, const std::string& s) override { return inner_->store(prefix_ + a, s); }
    Result<void> remove(const std::string& a) override { return inner_->remove(prefix_ + a); }
    Result<Removal> remove_reporting(const std::string& a) override { return inner_->remove_reporting(prefix_ + a); }
    Result<Lookup> read_reporting(const std::string& a) override { return inner_->read_reporting(prefix_ + a); }
    const std::string& prefix() const { return prefix_; }

private:
    std::shared_ptr<CredentialStore> inner_;
    std::string prefix_;
};

}  // namespace orvel::testing
