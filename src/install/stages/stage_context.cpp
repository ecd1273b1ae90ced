#include "install/stages/stage_context.h"

using namespace std::chrono_literals;

namespace orvel::install {

http::ClientOptions installation_client_options(const InstallTimings& t) {
    http::ClientOptions options;
    options.user_agent = http::BROWSER_USER_AGENT;
    options.connect_limit = t.connect;
    // Metadata requests carry their own whole-request limit; file bodies are bounded by the no-data
    // limit instead, so a large client file can still arrive over a slow link.
    options.total_limit = 0ms;
    options.idle_limit = 0ms;
    options.share_connections = true;
    return options;
}

bool is_cancelled(const StageContext& run) { return run.downloads.cancel.load(std::memory_order_acquire); }

}  // namespace orvel::install
