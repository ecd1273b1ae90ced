#pragma once
// Which pages may use the bridge and where the view may go.
#include <string>
#include <string_view>

namespace orvel::shell {

// "scheme://host[:port]" of an absolute URI, lower-cased scheme and host, default ports dropped;
// empty when the text has no scheme and host.
std::string origin_of(std::string_view uri);

struct Origins {
    std::string app;          // "orvel://localhost"
    std::string dev;          // the development server; honoured only when dev_allowed
    bool dev_allowed = false; // development builds only
};

// The bridge answers only the main frame's page, and only when that page is the app (or, in
// development builds, the development server).
bool page_may_use_bridge(std::string_view page_uri, const Origins& origins);

enum class Navigation {
    stay,        // load inside the view (the app itself)
    open_outside,// hand to the system opener (a web, mail or telephone address the user clicked)
    refuse,      // ignore
};

// The policy for a navigation of the view to `uri`. Only user-initiated navigations to http, https,
// mailto and tel addresses leave for the system opener; nothing else outside the app loads.
Navigation classify_navigation(std::string_view uri, bool user_gesture, const Origins& origins);

}  // namespace orvel::shell
