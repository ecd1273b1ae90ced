#pragma once
// The three requests to the Microsoft identity platform's consumer token service: the device code, one
// poll of the device-code grant, and the refresh-token grant.
#include <string>
#include <variant>

#include "auth/account_client.h"
#include "auth/service_records.h"
#include "platform/result.h"

namespace orvel::auth {

// The scope every request to the token service asks for.
inline constexpr const char* SIGN_IN_SCOPE = "XboxLive.signin offline_access";

Result<DeviceCodeResponse> request_device_code(const AccountServices& services);

// The user has not finished on Microsoft's page yet: the service's "authorization_pending" or
// "slow_down", kept as it said it.
struct StillPending {
    std::string marker;
};

// The token, the pending marker, or a message ("设备代码已过期，请重新登录" for an expired code,
// "用户取消了授权" when the user declined, "设备代码无效，请重新登录" for a code the service does not
// know, the request's own failure texts otherwise).
Result<std::variant<TokenResponse, StillPending>> poll_for_token(const AccountServices& services,
                                                                 const std::string& device_code);

Result<TokenResponse> refresh_access_token(const AccountServices& services, const std::string& refresh_token);

}  // namespace orvel::auth
