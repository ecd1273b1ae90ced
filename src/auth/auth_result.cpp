#include "auth/auth_result.h"

namespace orvel::auth {

namespace {

Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Json to_json(const AuthResult& r) {
    Json out = Json::object();
    out["success"] = r.success;
    out["uuid"] = text_or_null(r.uuid);
    out["username"] = text_or_null(r.username);
    out["access_token"] = nullptr;
    out["error"] = nullptr;
    out["user_code"] = text_or_null(r.user_code);
    out["verification_uri"] = text_or_null(r.verification_uri);
    out["message"] = text_or_null(r.message);
    return out;
}

}  // namespace orvel::auth
