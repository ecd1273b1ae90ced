#pragma once
// The device-code sign-in: start_device_auth asks Microsoft for a user code and keeps the one pending
// sign-in in a PendingSignIn; each poll_device_auth asks the token service once whether the user has
// finished, and on success runs the account chain and stores the sign-in. The page paces the polls.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "auth/account_client.h"
#include "auth/auth_result.h"
#include "core/app_state.h"
#include "platform/opener.h"
#include "platform/result.h"

namespace orvel::auth {

// A pending sign-in, in memory only.
struct DeviceCodeState {
    std::string device_code;
    std::chrono::steady_clock::time_point expires_at;
};

// The one pending sign-in of the process, shared by the account commands (created where they are
// registered). Its lock is held only for short sections.
class PendingSignIn {
public:
    // The pending sign-in, or null.
    std::shared_ptr<DeviceCodeState> current() const;
    // Puts `next` in place of any pending sign-in and runs `then` while no other caller can see or
    // change it.
    template <class F>
    void replace(std::shared_ptr<DeviceCodeState> next, F&& then) {
        std::lock_guard lock(mutex_);
        current_ = std::move(next);
        then();
    }
    // Clears the pending sign-in if it is still `polled` (a newer one is kept).
    void clear_if_still(const std::shared_ptr<DeviceCodeState>& polled);

private:
    mutable std::mutex mutex_;  // guards current_
    std::shared_ptr<DeviceCodeState> current_;
};

// The verification address is opened in the browser only when it is an https address with a host;
// anything else is only shown to the user.
bool is_https_address(const std::string& address);

// Replaces any pending sign-in once Microsoft has answered with a code (a failed start leaves the
// earlier one in place) and opens the verification address, waiting for the opener at most
// `opener_limit`.
Result<AuthResult> start_device_auth(PendingSignIn& pending, Opener& opener, std::chrono::milliseconds opener_limit,
                                     const AccountSetup& setup);

// One poll of the pending sign-in. A failure of the token request or of the chain clears the pending
// sign-in, but only if it is still the one this poll started from (a newer start is kept).
Result<AuthResult> poll_device_auth(AppState& state, PendingSignIn& pending, const AccountSetup& setup);

}  // namespace orvel::auth
