#pragma once
// The process's asynchronous runtime: one worker pool for command handlers and tasks, one blocking
// pool for waits on child processes and long file work, and steady timers for periodic work.
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace orvel::runtime {

using Task = std::function<void()>;

// Runs `task` on the worker pool. Tasks never throw out: an escaping exception is logged and dropped.
void spawn(Task task);

// Runs `task` on the blocking pool (child-process waits, installers, long file work).
void spawn_blocking(Task task);

// Runs `fn` on the blocking pool and waits for its value (call from a worker, never from the main thread).
template <class F>
auto run_blocking(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    spawn_blocking([promise, fn = std::move(fn)]() mutable {
        if constexpr (std::is_void_v<R>) {
            fn();
            promise->set_value();
        } else {
            promise->set_value(fn());
        }
    });
    return future.get();
}

// A repeating or one-shot timer; destroying or cancelling the handle stops it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// Calls `tick` on the worker pool every `period` until cancelled (first call after one period).
std::shared_ptr<TimerHandle> every(std::chrono::milliseconds period, Task tick);
// Calls `fire` once on the worker pool after `delay` unless cancelled first.
std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, Task fire);

// Number of worker threads (for tests and diagnostics).
unsigned worker_count();

}  // namespace orvel::runtime
