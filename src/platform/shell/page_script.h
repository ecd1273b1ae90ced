#pragma once
// The scripts the shell runs in the page.
#include <string>
#include <vector>

#include "platform/json.h"

namespace orvel::shell {

// Hands one event to `window.__orvelEvents.dispatch(name, payload)`; while the page has not installed
// its registry yet, the event waits in `window.__orvelPendingEvents` as a [name, payload] pair.
std::string event_script(const std::string& event, const Json& payload);

// Event scripts wait while the view holds no document of the app to run them in: before the first
// page has committed, and from the start of each later load (a reload after the page's process ended,
// a driver navigating) until that load commits; a script run then would go to the document being
// left and be lost. Kept scripts come out in emission order, ahead of everything emitted after them.
// Main thread only.
class PageScriptGate {
public:
    // True when `script` may run now; otherwise it is kept.
    bool admit(const std::string& script);
    // A load of the view started: scripts wait from now on.
    void load_started();
    // The load committed its document: the kept scripts, to run now in order; later ones run at once.
    std::vector<std::string> load_committed();

private:
    bool open_ = false;
    std::vector<std::string> kept_;
};

// Run at document start: the media server's base address as the read-only
// `window.__ORVEL_MEDIA_BASE__`.
std::string media_base_script(const std::string& base_url);

// Run at document start: outside addresses the page builds links and pictures from, as the frozen
// object `window.__ORVEL_PAGE_ADDRESSES__` (name to address; anything but an object gives {}).
std::string page_addresses_script(const Json& addresses);

}  // namespace orvel::shell
