#pragma once
// The natives stage: the native-library archives the version document names for this platform's
// classifier, fetched into `libraries` and unpacked into the version's `natives` folder.
#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_natives(const StageContext& run, const SortedJson& document);

// The stage's work without its event: each archive this system's rules take, fetched where it is
// missing, unpacked into the version's natives folder. The launch's repair runs it too.
Result<void> fetch_and_unpack_natives(const StageContext& run, const SortedJson& document);

}  // namespace orvel::install
