#pragma once
// Preparing an update: the package is downloaded into the version's work folder, checked against its
// SHA-256, unpacked and checked, and recorded in plan.json; a valid plan of the same version is reused.
#include <optional>
#include <string>

#include "platform/diagnostics.h"
#include "platform/endpoints.h"
#include "platform/events.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"
#include "updater/workspace.h"

namespace orvel::updater {

struct PrepareRequest {
    std::string url;
    std::optional<std::string> sha256;
    std::string version;
};

// The PreparedUpdate record (`version`, `staged`, `stagedBytes`, `target`) or the first failure's
// message. `download-file-progress` events come from the downloader, then `self-update-stage`
// "verifying" and "extracting". Any failure after the work folder was made removes it again.
Result<Json> prepare_update(const UpdateSite& site, const PrepareRequest& request, Emitter& events, Diagnostics& log,
                            const Timings& timings, const UpdateEndpoints& endpoints);

}  // namespace orvel::updater
