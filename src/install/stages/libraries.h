#pragma once
// The libraries stage: every library of the version document into `libraries` in Maven layout, at
// most 32 downloads at once, one parallel retry pass (16) for what failed, and a stop when a library
// is still missing, so the game never starts with part of its class path.
#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_libraries(const StageContext& run, const SortedJson& document);

}  // namespace orvel::install
