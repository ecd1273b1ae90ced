#pragma once
// From a Microsoft access token to a Minecraft profile: Xbox Live user authentication, XSTS
// authorization, the Minecraft services login, and the profile. Each step runs only after the one
// before it succeeded; the first failure ends the chain with that step's message.
#include <string>
#include <utility>

#include "auth/account_client.h"
#include "auth/service_records.h"
#include "platform/result.h"

namespace orvel::auth {

// The message of every step that finds the account without the game.
inline constexpr const char* NO_MINECRAFT = "此 Microsoft 账户未拥有 Minecraft，请先购买游戏";

// A service token with the user hash its reply carried (the first `xui` entry).
struct XboxToken {
    std::string token;
    std::string user_hash;
};

Result<XboxToken> authenticate_xbl(const AccountServices& services, const std::string& microsoft_access_token);
Result<XboxToken> authorize_xsts(const AccountServices& services, const std::string& xbl_token);
Result<MinecraftAuthResponse> authenticate_minecraft(const AccountServices& services, const std::string& user_hash,
                                                     const std::string& xsts_token);
Result<MinecraftProfile> get_minecraft_profile(const AccountServices& services,
                                               const std::string& minecraft_access_token);

// The four steps in order.
Result<std::pair<MinecraftProfile, MinecraftAuthResponse>> ms_token_to_mc_profile(
    const AccountServices& services, const std::string& microsoft_access_token);

// "XBL3.0 x=<user hash>;<XSTS token>", the identity the Minecraft services log in with.
std::string xbox_identity_token(const std::string& user_hash, const std::string& xsts_token);

}  // namespace orvel::auth
