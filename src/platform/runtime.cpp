#include "platform/runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

namespace orvel::runtime {

namespace {

namespace asio = boost::asio;

// Waits on child processes and long file work must not starve command handlers, so they get a pool
// of their own, sized for many simultaneous waits.
constexpr unsigned BLOCKING_THREADS = 64;

unsigned worker_threads() { return std::max(4u, std::thread::hardware_concurrency()); }

struct Runtime {
    unsigned workers_count = worker_threads();
    asio::thread_pool workers{workers_count};
    asio::thread_pool blocking{BLOCKING_THREADS};
    // Timers live on one io_context run by a thread of its own; their callbacks only hand work to
    // the worker pool, so a slow tick never delays another timer.
    asio::io_context timers;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(timers);
    std::thread timer_thread{[this] { timers.run(); }};
};

// Process-wide and never destroyed: tasks still running at exit (plugin loops, child waits) must not
// be joined by a static destructor, which would hang the exit.
Runtime& the_runtime() {
    static Runtime* runtime = new Runtime();
    return *runtime;
}

void run_guarded(const Task& task) {
    try {
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[runtime] task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[runtime] task failed with an unknown exception\n");
    }
}

// State shared by a timer's handle and its pending callbacks. The steady_timer is touched only on the
// timer thread (all arming and cancelling is posted there).
struct TimerState : std::enable_shared_from_this<TimerState> {
    explicit TimerState(Task t, std::chrono::milliseconds p, bool r)
        : timer(the_runtime().timers), task(std::move(t)), period(p), repeat(r) {}

    asio::steady_timer timer;
    Task task;
    std::chrono::milliseconds period;
    bool repeat;
    std::atomic<bool> cancelled{false};

    void arm(asio::steady_timer::time_point deadline) {
        auto self = shared_from_this();
        asio::post(the_runtime().timers, [self, deadline] {
            if (self->cancelled) return;
            self->timer.expires_at(deadline);
            self->timer.async_wait([self, deadline](const boost::system::error_code& ec) {
                if (ec || self->cancelled) return;
                asio::post(the_runtime().workers, [self, deadline] {
                    if (self->cancelled) return;
                    run_guarded(self->task);
                    if (!self->repeat || self->cancelled) return;
                    // The next tick keeps the schedule; a tick that overran it is not made up in a burst.
                    auto next = deadline + self->period;
                    auto now = asio::steady_timer::clock_type::now();
                    self->arm(next < now ? now : next);
                });
            });
        });
    }

    void stop() {
        if (cancelled.exchange(true)) return;
        auto self = shared_from_this();
        asio::post(the_runtime().timers, [self] { self->timer.cancel(); });
    }
};

class Timer final : public TimerHandle {
public:
    explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~Timer() override { state_->stop(); }
    void cancel() override { state_->stop(); }

private:
    std::shared_ptr<TimerState> state_;
};

std::shared_ptr<TimerHandle> start_timer(std::chrono::milliseconds delay, Task task, bool repeat) {
    auto state = std::make_shared<TimerState>(std::move(task), delay, repeat);
    state->arm(asio::steady_timer::clock_type::now() + delay);
    return std::make_shared<Timer>(std::move(state));
}

}  // namespace

void spawn(Task task) {
    asio::post(the_runtime().workers, [task = std::move(task)] { run_guarded(task); });
}

void spawn_blocking(Task task) {
    asio::post(the_runtime().blocking, [task = std::move(task)] { run_guarded(task); });
}

std::shared_ptr<TimerHandle> every(std::chrono::milliseconds period, Task tick) {
    // A zero period would spin a worker; one millisecond is the shortest schedule on offer.
    return start_timer(std::max(period, std::chrono::milliseconds(1)), std::move(tick), true);
}

std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, Task fire) {
    return start_timer(delay, std::move(fire), false);
}

unsigned worker_count() { return the_runtime().workers_count; }

}  // namespace orvel::runtime
