#include "auth/minecraft_chain.h"

#include <cstdint>

#include <fmt/format.h>

namespace orvel::auth {

namespace {

// Identifiers the production services expect in the request bodies: names of those services, not
// addresses the launcher connects to, so they stay the same when the endpoints point elsewhere.
const char* const XBL_SITE_NAME = "user.auth.xboxlive.com";
const char* const XBL_RELYING_PARTY = "http://auth.xboxlive.com";
const char* const MINECRAFT_RELYING_PARTY = "rp://api.minecraftservices.com/";

// The first user hash of an Xbox reply, or `missing` when its list is empty.
Result<XboxToken> first_user_hash(XboxTokenResponse reply, const char* missing) {
    if (reply.user_hashes.empty()) return fail(missing);
    return XboxToken{std::move(reply.token), std::move(reply.user_hashes.front())};
}

}  // namespace

std::string xbox_identity_token(const std::string& user_hash, const std::string& xsts_token) {
    return "XBL3.0 x=" + user_hash + ";" + xsts_token;
}

Result<XboxToken> authenticate_xbl(const AccountServices& s, const std::string& microsoft_access_token) {
    Json body = {{"Properties",
                  {{"AuthMethod", "RPS"}, {"SiteName", XBL_SITE_NAME}, {"RpsTicket", "d=" + microsoft_access_token}}},
                 {"RelyingParty", XBL_RELYING_PARTY},
                 {"TokenType", "JWT"}};
    auto answer = exchange(s.client, json_post(s.endpoints.xbox_user_auth + "/user/authenticate", body));
    if (!answer) return fail(fmt::format("XBL 认证请求失败: {}", answer.error().message));
    if (!answer->ok())
        return fail(fmt::format("XBL 认证失败 (HTTP {}): {}", answer->status,
                                without_secret(answer->body_text(), microsoft_access_token)));
    ORVEL_TRY(reply, decode_answer(*answer, "解析 XBL 响应失败: ", decode_xbox_token));
    return first_user_hash(std::move(reply), "XBL 响应缺少用户哈希");
}

Result<XboxToken> authorize_xsts(const AccountServices& s, const std::string& xbl_token) {
    Json body = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", Json::array({xbl_token})}}},
                 {"RelyingParty", MINECRAFT_RELYING_PARTY},
                 {"TokenType", "JWT"}};
    auto answer = exchange(s.client, json_post(s.endpoints.xsts_auth + "/xsts/authorize", body));
    if (!answer) return fail(fmt::format("XSTS 认证请求失败: {}", answer.error().message));
    if (!answer->ok()) {
        const std::string body_text = without_secret(answer->body_text(), xbl_token);
        auto error = decode_xsts_error(body_text);
        if (error && error->xerr) {
            const std::int64_t code = *error->xerr;
            if (code == 2148916233) return fail("此账户没有 Xbox Live 账户，请先创建");
            if (code == 2148916238) return fail("此账户是儿童账户，需要家长授权才能登录");
            return fail(fmt::format("XSTS 认证失败 (0x{:x}): {}", static_cast<std::uint64_t>(code),
                                    error->message.value_or("")));
        }
        return fail(fmt::format("XSTS 认证失败 (HTTP {}): {}", answer->status, body_text));
    }
    ORVEL_TRY(reply, decode_answer(*answer, "解析 XSTS 响应失败: ", decode_xbox_token));
    return first_user_hash(std::move(reply), "XSTS 响应缺少用户哈希");
}

Result<MinecraftAuthResponse> authenticate_minecraft(const AccountServices& s, const std::string& user_hash,
                                                     const std::string& xsts_token) {
    Json body = {{"identityToken", xbox_identity_token(user_hash, xsts_token)}};
    auto answer =
        exchange(s.client, json_post(s.endpoints.minecraft_services + "/authentication/login_with_xbox", body));
    if (!answer) return fail(fmt::format("Minecraft 认证请求失败: {}", answer.error().message));
    if (answer->status == 403) return fail(NO_MINECRAFT);
    if (!answer->ok())
        return fail(fmt::format("Minecraft 认证失败 (HTTP {}): {}", answer->status,
                                without_secret(answer->body_text(), xsts_token)));
    return decode_answer(*answer, "解析 Minecraft 认证响应失败: ", decode_minecraft_auth);
}

Result<MinecraftProfile> get_minecraft_profile(const AccountServices& s, const std::string& minecraft_access_token) {
    http::Request request;
    request.url = s.endpoints.minecraft_services + "/minecraft/profile";
    request.headers.emplace_back("Authorization", "Bearer " + minecraft_access_token);
    // A 404 means the account has no game: answered at once, whatever its body.
    auto answer = exchange(s.client, request, [](long status) { return status == 404; });
    if (!answer) return fail(fmt::format("获取玩家信息请求失败: {}", answer.error().message));
    if (answer->status == 404) return fail(NO_MINECRAFT);
    if (!answer->ok())
        return fail(fmt::format("获取玩家信息失败 (HTTP {}): {}", answer->status,
                                without_secret(answer->body_text(), minecraft_access_token)));
    return decode_answer(*answer, "解析玩家信息响应失败: ", decode_profile);
}

Result<std::pair<MinecraftProfile, MinecraftAuthResponse>> ms_token_to_mc_profile(
    const AccountServices& s, const std::string& microsoft_access_token) {
    ORVEL_TRY(xbl, authenticate_xbl(s, microsoft_access_token));
    ORVEL_TRY(xsts, authorize_xsts(s, xbl.token));
    ORVEL_TRY(minecraft, authenticate_minecraft(s, xsts.user_hash, xsts.token));
    ORVEL_TRY(profile, get_minecraft_profile(s, minecraft.access_token));
    return std::pair{std::move(profile), std::move(minecraft)};
}

}  // namespace orvel::auth
