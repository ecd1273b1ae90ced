#pragma once
// The end of one of the installation's counted first passes (the libraries', the assets'): its jobs
// count themselves as they end, the page sees the count on the reporter's timer, and the stage waits
// for the last of them.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "download/parallel_pass.h"
#include "install/stages/stage_context.h"
#include "install/stages/stage_progress.h"
#include "platform/result.h"

namespace orvel::install {

struct PassCount {
    const CountedStage& count;             // "... ({done}/{total})"
    const Stage* full = nullptr;           // sent when the count is full and no cancel came; none: nothing
    std::string_view cancelled_note;       // the log's line when a cancel ends the wait
};

// Reports `completed` of `total` as `pass.count` until all are in, waits for them (cancelled: the
// note, then download::CANCELLED_MESSAGE; so too when the lanes never `started`), joins the lanes
// and reports the count's last state.
Result<void> end_counted_pass(const StageContext& run, download::ParallelPass& tasks, bool started,
                              std::shared_ptr<const std::atomic<std::size_t>> completed, std::size_t total,
                              const PassCount& pass);

}  // namespace orvel::install
