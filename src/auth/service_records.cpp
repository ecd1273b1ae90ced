#include "auth/service_records.h"

#include <limits>

#include "platform/json.h"

namespace orvel::auth {

namespace {

// The JSON reader's text names the position and the reason, and then what it last read, which may be
// the start of a token when a reply is cut short: that part is dropped.
std::string without_read_text(std::string text) {
    const std::string marker = "; last read: '";
    auto at = text.find(marker);
    if (at == std::string::npos) return text;
    const std::string expected = "'; expected ";
    auto tail = text.rfind(expected);
    std::string kept = text.substr(0, at);
    if (tail != std::string::npos && tail >= at + marker.size()) kept += text.substr(tail + 1);
    return kept;
}

Result<Json> parse_object(std::string_view body) {
    auto parsed = parse_json_record(body);
    if (!parsed) return fail(without_read_text(parsed.error().message));
    return parsed;
}

Result<std::optional<std::int64_t>> optional_signed(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr || v->is_null()) return std::optional<std::int64_t>();
    if (v->is_number_unsigned()) {
        auto n = v->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return wrong_field_type(key, "a signed 64-bit integer");
        return std::optional<std::int64_t>(static_cast<std::int64_t>(n));
    }
    if (!v->is_number_integer()) return wrong_field_type(key, "a signed 64-bit integer");
    return std::optional<std::int64_t>(v->get<std::int64_t>());
}

}  // namespace

Result<DeviceCodeResponse> decode_device_code(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    DeviceCodeResponse r;
    ORVEL_TRY(device_code, record_text(o, "device_code"));
    ORVEL_TRY(user_code, record_text(o, "user_code"));
    ORVEL_TRY(verification_uri, record_text(o, "verification_uri"));
    ORVEL_TRY(expires_in, record_unsigned(o, "expires_in"));
    ORVEL_TRY(interval, record_unsigned(o, "interval"));
    r.device_code = std::move(device_code);
    r.user_code = std::move(user_code);
    r.verification_uri = std::move(verification_uri);
    r.expires_in = expires_in;
    r.interval = interval;
    return r;
}

Result<TokenResponse> decode_token(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    ORVEL_TRY(access_token, record_text(o, "access_token"));
    ORVEL_TRY(refresh_token, record_optional_text(o, "refresh_token"));
    return TokenResponse{std::move(access_token), std::move(refresh_token)};
}

Result<std::string> decode_token_error(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    return record_text(o, "error");
}

Result<XboxTokenResponse> decode_xbox_token(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    XboxTokenResponse r;
    ORVEL_TRY(token, record_text(o, "Token"));
    ORVEL_TRY(claims, record_object(o, "DisplayClaims"));
    ORVEL_TRY(xui, record_list(*claims, "xui"));
    for (const Json& entry : *xui) {
        if (!entry.is_object()) return wrong_field_type("xui", "a list of objects");
        ORVEL_TRY(uhs, record_text(entry, "uhs"));
        r.user_hashes.push_back(std::move(uhs));
    }
    r.token = std::move(token);
    return r;
}

Result<XstsError> decode_xsts_error(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    ORVEL_TRY(xerr, optional_signed(o, "XErr"));
    ORVEL_TRY(message, record_optional_text(o, "Message"));
    return XstsError{xerr, std::move(message)};
}

Result<MinecraftAuthResponse> decode_minecraft_auth(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    ORVEL_TRY(access_token, record_text(o, "access_token"));
    return MinecraftAuthResponse{std::move(access_token)};
}

Result<MinecraftProfile> decode_profile(std::string_view body) {
    ORVEL_TRY(o, parse_object(body));
    ORVEL_TRY(id, record_text(o, "id"));
    ORVEL_TRY(name, record_text(o, "name"));
    return MinecraftProfile{std::move(id), std::move(name)};
}

}  // namespace orvel::auth
