#pragma once
// A run of statements that can wait without holding a thread. A Task starts when it is awaited and
// runs on the awaiting thread until it completes or reaches a `sleep`; a sleeping run is only a
// suspended frame plus a timer, and it continues on the thread where the timer fires. However many
// plugins sleep, no worker is taken from the command handlers.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

#include "platform/result.h"

namespace orvel::tezli {

inline Result<void> ok() { return {}; }

class [[nodiscard]] Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // Who finishes last hands control on: the awaiting frame (it found the child done) or the
    // child's final step (it found its awaiting frame suspended).
    enum State : int { Running, Awaited, Done };

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept {
            auto& p = h.promise();
            if (p.state.exchange(Done, std::memory_order_acq_rel) == Awaited) return p.continuation;
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        Result<void> result;
        std::exception_ptr error;
        std::coroutine_handle<> continuation;
        std::atomic<int> state{Running};

        Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_value(Result<void> r) { result = std::move(r); }
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    // The child runs at once on this stack. When it finishes without waiting, the caller goes on
    // without suspending, so a long loop of quick statements never deepens the stack.
    bool await_suspend(std::coroutine_handle<> caller) {
        auto& p = handle_.promise();
        p.continuation = caller;
        handle_.resume();
        return p.state.exchange(Awaited, std::memory_order_acq_rel) != Done;
    }
    Result<void> await_resume() {
        auto& p = handle_.promise();
        if (p.error) std::rethrow_exception(p.error);
        return std::move(p.result);
    }

private:
    explicit Task(Handle h) : handle_(h) {}
    Handle handle_;
};

using Done = std::function<void(Result<void>)>;

// Runs `task` from this thread; `done` (which must not throw) is called exactly once with the outcome,
// on whichever thread finishes the run. An exception escaping the statements becomes a failure text.
void start(Task task, Done done);

}  // namespace orvel::tezli
