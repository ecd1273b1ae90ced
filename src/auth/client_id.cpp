#include "auth/client_id.h"

#ifndef ORVEL_MS_CLIENT_ID
#define ORVEL_MS_CLIENT_ID ""
#endif

namespace orvel::auth {

std::string build_client_id() { return ORVEL_MS_CLIENT_ID; }

Result<std::string> require_client_id(const std::string& client_id) {
    if (client_id.empty())
        return fail("此版本构建时未提供 Microsoft 应用标识 (MS_CLIENT_ID)，无法登录 Microsoft 账户");
    return client_id;
}

}  // namespace orvel::auth
