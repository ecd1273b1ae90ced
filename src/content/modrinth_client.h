#pragma once
// The HTTP client of every content-service call, Modrinth and CurseForge alike (the CurseForge calls
// add their key header per request), and of the room tool's archive fetch. Each command builds one at
// its start and uses it for all its service requests.
#include "platform/http.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::content {

// What every content-service request presents.
extern const char* const CONTENT_USER_AGENT;

// The product's user agent and a whole-request limit of `timings.service_total` (20 s), the system's
// proxy settings, redirects and TLS as every client. The error would read "创建网络客户端失败: {}";
// this HTTP layer prepares its transfers per request, so building the client itself never fails.
Result<http::Client> modrinth_client(const ContentTimings& timings = production_timings().content);

}  // namespace orvel::content
