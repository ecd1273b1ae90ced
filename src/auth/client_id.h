#pragma once
// The Microsoft application (client) identifier this build was given (the MS_CLIENT_ID build setting).
#include <string>

#include "platform/result.h"

namespace orvel::auth {

// The build's identifier; empty when the build was given none.
std::string build_client_id();

// The identifier itself, or the message that this build cannot sign in (asked before any request).
Result<std::string> require_client_id(const std::string& client_id);

}  // namespace orvel::auth
