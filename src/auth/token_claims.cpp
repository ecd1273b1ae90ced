#include "auth/token_claims.h"

#include <algorithm>
#include <cctype>

#include "platform/digest.h"
#include "platform/json.h"

namespace orvel::auth {

std::optional<std::string> xuid_of_minecraft_token(const std::string& access_token) {
    // header.payload.signature, each part base64url without padding.
    const auto first = access_token.find('.');
    if (first == std::string::npos) return std::nullopt;
    const auto second = access_token.find('.', first + 1);
    if (second == std::string::npos) return std::nullopt;
    std::string payload = access_token.substr(first + 1, second - first - 1);
    std::replace(payload.begin(), payload.end(), '-', '+');
    std::replace(payload.begin(), payload.end(), '_', '/');
    auto bytes = digest::base64_decode(payload, digest::Base64Padding::optional);
    if (!bytes) return std::nullopt;
    auto claims = parse_json(*bytes);
    if (!claims || !claims->is_object()) return std::nullopt;
    const std::string* xuid = text_member(*claims, "xuid", EmptyText::as_none);
    if (xuid == nullptr || xuid->size() > 32 ||
        !std::all_of(xuid->begin(), xuid->end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return *xuid;
}

}  // namespace orvel::auth
