#include "install/stages/stage_context.h"

namespace orvel::install {

bool is_cancelled(const StageContext& run) { return run.downloads.cancel.load(std::memory_order_acquire); }

}  // namespace orvel::install
