#pragma once
// What resumes a sleeping run. Tests hand in a fake that fires on demand.
#include <chrono>
#include <functional>
#include <memory>

namespace orvel::tezli {

// Drops a timer that has not fired yet, so its `fire` is never called and is freed; after the timer
// fired it does nothing. It may be called from any thread, any number of times; timers that never fire
// may answer an empty one.
using CancelTimer = std::function<void()>;

class Timers {
public:
    virtual ~Timers() = default;
    // Calls `fire` once after `delay`, on a thread of the implementation's choosing, unless the
    // answered canceller runs first.
    virtual CancelTimer after(std::chrono::nanoseconds delay, std::function<void()> fire) = 0;
    // Calls `fire` once as soon as a thread is free, after the work already waiting for one.
    virtual void soon(std::function<void()> fire) { after(std::chrono::nanoseconds(0), std::move(fire)); }
};

// Timers of the process's runtime: `fire` runs on the worker pool once the delay has passed.
std::shared_ptr<Timers> runtime_timers();

}  // namespace orvel::tezli
