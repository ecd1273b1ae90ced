#pragma once
// AuthResult: the reply of every account command that reports a sign-in. Tokens never leave the back
// end, and failures reject the command instead, so `access_token` and `error` are always null.
#include <optional>
#include <string>

#include "platform/json.h"

namespace orvel::auth {

struct AuthResult {
    bool success = false;
    std::optional<std::string> uuid;
    std::optional<std::string> username;
    std::optional<std::string> user_code;
    std::optional<std::string> verification_uri;
    std::optional<std::string> message;
};

// The eight keys success, uuid, username, access_token, error, user_code, verification_uri, message in
// this order; an absent value is null.
Json to_json(const AuthResult& result);

}  // namespace orvel::auth
