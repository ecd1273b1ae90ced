#pragma once
// The scripts the shell runs in the page.
#include <string>

#include "platform/json.h"

namespace orvel::shell {

// Hands one event to `window.__orvelEvents.dispatch(name, payload)`; while the page has not installed
// its registry yet, the event waits in `window.__orvelPendingEvents` as a [name, payload] pair.
std::string event_script(const std::string& event, const Json& payload);

// Run at document start: the media server's base address as the read-only
// `window.__ORVEL_MEDIA_BASE__`.
std::string media_base_script(const std::string& base_url);

}  // namespace orvel::shell
