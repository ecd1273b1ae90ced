#pragma once
// The assets stage: the version's asset index into `assets/indexes`, every object it lists into
// `assets/objects` by hash (64 downloads at once), then one verification pass over every object that
// completes what is missing and stops the installation when anything still is.
#include <cstddef>
#include <set>
#include <string>

#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_assets(const StageContext& run, const SortedJson& document);

// The verification and completion pass, one object at a time; answers how many are still missing.
// Objects whose hash is in `verified` were checked by this run's first pass (found intact, or
// fetched and checked as they arrived) and count as present without being read again.
std::size_t retry_failed_assets(const StageContext& run, const SortedJson& objects,
                                const std::set<std::string>& verified = {});

}  // namespace orvel::install
