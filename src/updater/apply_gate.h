#pragma once
// One application of an update at a time. Every helper first clears what it finds where the backup
// and the copy go, then moves the installed folder aside: a second helper beside the first would
// remove the first one's backup or copy and could leave no launcher that starts. The page disables
// its button while it applies, but two calls can still arrive (two clicks racing, a retry while the
// first still runs), so the back end refuses a second apply while the first is being started or its
// helper still runs.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"
#include "platform/runtime.h"
#include "platform/timings.h"
#include "updater/workspace.h"

namespace orvel::updater {

// The answer to an apply while another is under way.
extern const char* const APPLY_UNDER_WAY;

class ApplyGate {
public:
    // start_apply, unless an apply through this gate is being started or the helper it started has
    // not exited yet: then APPLY_UNDER_WAY, and nothing is checked, written or started. A failed
    // start leaves the gate open. The handle is shared with the gate, which watches it to know when
    // the helper has ended; dropping it neither stops nor waits for the helper.
    Result<std::shared_ptr<process::Child>> start(const UpdateSite& site, std::string_view version, int launcher_pid,
                                                  const UpdateTimings& timings);

    // Calls `quit` once after `delay` (the launcher ends so that the helper can replace it). The gate
    // keeps the timer, so that it lives until it fires; a later call replaces it.
    void quit_after(std::chrono::milliseconds delay, std::function<void()> quit);

private:
    // Whether an apply is under way; called with mutex_ held.
    bool busy();

    std::mutex mutex_;  // guards starting_, helper_, quit_timer_; never held while an apply checks or starts
    bool starting_ = false;
    std::shared_ptr<process::Child> helper_;
    std::shared_ptr<runtime::TimerHandle> quit_timer_;
};

}  // namespace orvel::updater
