#pragma once
// The account services' replies as the launcher reads them. Keys not listed are ignored; a missing
// required key, a value of the wrong type, a key given twice, or anything but white space after the
// object makes a reply undecodable. Decoding errors are short descriptions that never quote the
// reply's values (a reply cut short inside a token must not put part of it into a message).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace orvel::auth {

struct DeviceCodeResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint64_t expires_in = 0;  // seconds
    std::uint64_t interval = 0;    // seconds; decoded (it is required) but not used for pacing
};

struct TokenResponse {
    std::string access_token;                  // Microsoft access token
    std::optional<std::string> refresh_token;  // absent or null: none
};

// The Xbox Live user-authentication and XSTS replies share their shape.
struct XboxTokenResponse {
    std::string token;
    std::vector<std::string> user_hashes;  // `uhs` of each DisplayClaims.xui entry, in order
};

struct XstsError {
    std::optional<std::int64_t> xerr;
    std::optional<std::string> message;
};

struct MinecraftAuthResponse {
    std::string access_token;  // Minecraft access token
};

struct MinecraftProfile {
    std::string id;
    std::string name;
};

Result<DeviceCodeResponse> decode_device_code(std::string_view body);
Result<TokenResponse> decode_token(std::string_view body);
// The `error` text of a token-endpoint error reply.
Result<std::string> decode_token_error(std::string_view body);
Result<XboxTokenResponse> decode_xbox_token(std::string_view body);
Result<XstsError> decode_xsts_error(std::string_view body);
Result<MinecraftAuthResponse> decode_minecraft_auth(std::string_view body);
Result<MinecraftProfile> decode_profile(std::string_view body);

}  // namespace orvel::auth
