#pragma once
// The Microsoft-account commands: start_device_auth, poll_device_auth, check_auth_status, logout.
#include <memory>
#include <string>

#include "auth/client_id.h"
#include "auth/device_sign_in.h"
#include "core/command_table.h"
#include "platform/diagnostics.h"

namespace orvel::auth {

// `client_id` is the build's (MS_CLIENT_ID) unless a test gives its own; without one the sign-in
// commands answer that this build cannot sign in, and logout still works. The sign-in commands share
// `pending`; what the sign-out has to say goes to `diagnostics`.
void register_auth_commands(CommandTable& table, std::shared_ptr<PendingSignIn> pending, Diagnostics& diagnostics,
                            std::string client_id = build_client_id());

}  // namespace orvel::auth
