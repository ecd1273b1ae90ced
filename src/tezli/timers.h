#pragma once
// What resumes a sleeping run. Tests hand in a fake that fires on demand.
#include <chrono>
#include <functional>
#include <memory>

namespace orvel::tezli {

class Timers {
public:
    virtual ~Timers() = default;
    // Calls `fire` once after `delay`, on a thread of the implementation's choosing.
    virtual void after(std::chrono::nanoseconds delay, std::function<void()> fire) = 0;
    // Calls `fire` once as soon as a thread is free, after the work already waiting for one.
    virtual void soon(std::function<void()> fire) { after(std::chrono::nanoseconds(0), std::move(fire)); }
};

// Timers of the process's runtime: `fire` runs on the worker pool once the delay has passed.
std::shared_ptr<Timers> runtime_timers();

}  // namespace orvel::tezli
