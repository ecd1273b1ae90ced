/*
 * Reduces an address to one comparable origin string and bases the bridge and navigation decisions
 * on it. Matching is exact string equality, so the entries in `origins` must be in the form
 * `origin_of` returns, with a lower-case host and no default port.
 */
#include "platform/shell/origin.h"

#include "platform/text.h"
#include "platform/url.h"

namespace orvel::shell {

std::string origin_of(std::string_view uri) {
    // Userinfo never counts towards the origin: "orvel://localhost@evil.example" is evil.example.
    const auto address = url::parse_address(uri);
    if (!address) return {};
    const std::string& scheme = address->scheme;
    std::string origin = scheme + "://" + ascii_lower(address->host);
    const auto& port = address->port;
    if (port && !port->empty() && !(scheme == "http" && *port == "80") && !(scheme == "https" && *port == "443"))
        origin += ":" + *port;
    return origin;
}

bool page_may_use_bridge(std::string_view page_uri, const Origins& origins) {
    const std::string origin = origin_of(page_uri);
    // Without this, an unparsable page would match an `origins.app` left empty.
    if (origin.empty()) return false;
    if (origin == origins.app) return true;
    return origins.dev_allowed && !origins.dev.empty() && origin == origins.dev;
}

Navigation classify_navigation(std::string_view uri, bool user_gesture, const Origins& origins) {
    if (page_may_use_bridge(uri, origins)) return Navigation::stay;
    const std::string lowered = ascii_lower(uri);
    // Empty frames the page itself creates stay; they share the page's origin.
    if (lowered == "about:blank" || lowered == "about:srcdoc") return Navigation::stay;
    const auto written = url::scheme_of(uri);
    const std::string scheme = written ? ascii_lower(*written) : "";
    // Web addresses must also yield an origin; mailto and tel have no host, so the scheme alone
    // decides.
    const bool outside_kind =
        ((scheme == "http" || scheme == "https") && !origin_of(uri).empty()) || scheme == "mailto" || scheme == "tel";
    return user_gesture && outside_kind ? Navigation::open_outside : Navigation::refuse;
}

}  // namespace orvel::shell
