#pragma once
// The natives stage: the native-library archives the version document names for this platform's
// classifier, fetched into `libraries` and unpacked into the version's `natives` folder.
#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_natives(const StageContext& run, const SortedJson& document);

}  // namespace orvel::install
