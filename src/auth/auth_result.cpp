#include "auth/auth_result.h"

namespace orvel::auth {

namespace {


}  // namespace

Json to_json(const AuthResult& r) {
    Json out = Json::object();
    out["success"] = r.success;
    out["uuid"] = json_or_null(r.uuid);
    out["username"] = json_or_null(r.username);
    out["access_token"] = nullptr;
    out["error"] = nullptr;
    out["user_code"] = json_or_null(r.user_code);
    out["verification_uri"] = json_or_null(r.verification_uri);
    out["message"] = json_or_null(r.message);
    return out;
}

}  // namespace orvel::auth
