#pragma once
// The device-code sign-in: start_device_auth asks Microsoft for a user code and keeps the one pending
// sign-in in AppState; each poll_device_auth asks the token service once whether the user has finished,
// and on success runs the account chain and stores the sign-in. The page paces the polls.
#include <chrono>
#include <memory>
#include <string>

#include "auth/account_client.h"
#include "auth/auth_result.h"
#include "main/app_state.h"
#include "platform/opener.h"
#include "platform/result.h"

namespace orvel::auth {

// The pending sign-in, in memory only (AppState::device_auth holds at most one).
struct DeviceCodeState {
    std::string device_code;
    std::chrono::steady_clock::time_point expires_at;
};

// The pending sign-in, or null.
std::shared_ptr<DeviceCodeState> pending_sign_in(AppState& state);

// The verification address is opened in the browser only when it is an https address with a host;
// anything else is only shown to the user.
bool is_https_address(const std::string& address);

// Replaces any pending sign-in once Microsoft has answered with a code (a failed start leaves the
// earlier one in place) and opens the verification address, waiting for the opener at most
// `opener_limit`.
Result<AuthResult> start_device_auth(AppState& state, Opener& opener, std::chrono::milliseconds opener_limit,
                                     const AccountSetup& setup);

// One poll of the pending sign-in. A failure of the token request or of the chain clears the pending
// sign-in, but only if it is still the one this poll started from (a newer start is kept).
Result<AuthResult> poll_device_auth(AppState& state, const AccountSetup& setup);

}  // namespace orvel::auth
