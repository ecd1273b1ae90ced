#include "auth/token_service.h"

#include <fmt/format.h>

namespace orvel::auth {

namespace {

const char* const DEVICE_CODE_PATH = "/consumers/oauth2/v2.0/devicecode";
const char* const TOKEN_PATH = "/consumers/oauth2/v2.0/token";

}  // namespace

Result<DeviceCodeResponse> request_device_code(const AccountServices& s) {
    auto answer = exchange(s.client, form_post(s.endpoints.microsoft_login + DEVICE_CODE_PATH,
                                               {{"client_id", s.client_id}, {"scope", SIGN_IN_SCOPE}}));
    if (!answer) return fail(fmt::format("请求设备代码失败: {}", answer.error().message));
    if (!answer->ok()) return fail(fmt::format("获取设备代码失败 (HTTP {}): {}", answer->status, answer->body_text()));
    return decode_answer(*answer, "解析设备代码响应失败: ", decode_device_code);
}

Result<std::variant<TokenResponse, StillPending>> poll_for_token(const AccountServices& s,
                                                                 const std::string& device_code) {
    using Outcome = std::variant<TokenResponse, StillPending>;
    auto answer = exchange(s.client, form_post(s.endpoints.microsoft_login + TOKEN_PATH,
                                               {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                                {"client_id", s.client_id},
                                                {"device_code", device_code}}));
    if (!answer) return fail(fmt::format("轮询 token 失败: {}", answer.error().message));
    if (!answer->ok()) {
        const std::string& body = answer->body_text();
        auto error = decode_token_error(body);
        if (error) {
            if (*error == "authorization_pending" || *error == "slow_down") return Outcome(StillPending{*error});
            if (*error == "expired_token") return fail("设备代码已过期，请重新登录");
            // Microsoft answers a player who declines with "authorization_declined"; the standard's own
            // word for it is "access_denied".
            if (*error == "access_denied" || *error == "authorization_declined") return fail("用户取消了授权");
            // A device code the service does not know can never be approved: polling on is pointless.
            if (*error == "bad_verification_code") return fail("设备代码无效，请重新登录");
        }
        return fail(fmt::format("获取 token 失败: {}", without_secret(body, device_code)));
    }
    ORVEL_TRY(token, decode_answer(*answer, "解析 token 响应失败: ", decode_token));
    return Outcome(std::move(token));
}

Result<TokenResponse> refresh_access_token(const AccountServices& s, const std::string& refresh_token) {
    auto answer = exchange(s.client, form_post(s.endpoints.microsoft_login + TOKEN_PATH,
                                               {{"grant_type", "refresh_token"},
                                                {"client_id", s.client_id},
                                                {"refresh_token", refresh_token},
                                                {"scope", SIGN_IN_SCOPE}}));
    if (!answer) return fail(fmt::format("刷新 token 失败: {}", answer.error().message));
    if (!answer->ok())
        return fail(fmt::format("刷新 token 失败 (HTTP {}): {}", answer->status,
                                without_secret(answer->body_text(), refresh_token)));
    return decode_answer(*answer, "解析刷新 token 响应失败: ", decode_token);
}

}  // namespace orvel::auth
