#include "content/modrinth_client.h"

namespace orvel::content {

const char* const CONTENT_USER_AGENT = "Orvel-Launcher/0.1 (Orvel Launcher; modrinth search)";

Result<http::Client> modrinth_client(const ContentTimings& timings) {
    http::ClientOptions options;
    options.user_agent = CONTENT_USER_AGENT;
    options.total_limit = timings.service_total;
    // The whole-request limit is the only one: no separate connect limit.
    options.connect_limit = timings.service_total;
    return http::Client(options);
}

}  // namespace orvel::content
