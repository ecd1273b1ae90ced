#pragma once
// What the Minecraft services' access token says of its player. The token is a JWT whose payload
// carries the Xbox user id (`xuid`) the game is given as ${auth_xuid}; nothing of it is verified here,
// since only the services that issued it read it as proof.
#include <optional>
#include <string>

namespace orvel::auth {

// The `xuid` claim of a Minecraft access token: decimal digits only; none for a token that is no JWT
// or carries no such claim.
std::optional<std::string> xuid_of_minecraft_token(const std::string& access_token);

}  // namespace orvel::auth
