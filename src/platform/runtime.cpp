#include "platform/runtime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace orvel::runtime {

namespace {

namespace asio = boost::asio;

// Waits on child processes and long file work must not starve command handlers, so they get a pool
// of their own, sized for many simultaneous waits.
constexpr unsigned BLOCKING_THREADS = 64;
// A thread that found no work for this long ends; the next burst of work starts new ones.
constexpr std::chrono::seconds IDLE_EXIT{30};

unsigned worker_threads() { return std::max(4u, std::thread::hardware_concurrency()); }

void run_guarded(const Task& task);

// A pool that starts its threads as work comes, up to a bound, and lets them end after a while
// without work: an idle launcher keeps no crowd of waiting threads. A task runs at once while fewer
// than `max_threads` run; beyond that it waits for the next free thread, as in a fixed pool.
class ElasticPool {
public:
    explicit ElasticPool(unsigned max_threads) : max_threads_(max_threads) {}

    void post(Task task) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Every queued task needs a thread of its own: the idle ones take the first ones, and a new
        // thread starts for each task beyond them.
        if (queue_.size() > idle_ && threads_ < max_threads_) {
            try {
                std::thread([this] { run(); }).detach();
                ++threads_;
                return;
            } catch (const std::system_error& e) {
                // The task waits for a thread that is already running.
                std::fprintf(stderr, "[runtime] cannot start a thread: %s\n", e.what());
            }
        }
        ready_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!queue_.empty()) {
                Task task = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                run_guarded(task);
                task = nullptr;  // its captures go before the lock is taken again
                lock.lock();
                continue;
            }
            ++idle_;
            const bool woken = ready_.wait_for(lock, IDLE_EXIT, [this] { return !queue_.empty(); });
            --idle_;
            if (!woken) {
                --threads_;
                return;
            }
        }
    }

    const unsigned max_threads_;
    // Guards queue_, threads_ and idle_.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> queue_;
    unsigned threads_ = 0;  // started and not yet ended
    unsigned idle_ = 0;     // waiting for work
};

struct Runtime {
    unsigned workers_count = worker_threads();
    ElasticPool workers{workers_count};
    ElasticPool blocking{BLOCKING_THREADS};
    // Timers live on one io_context run by a thread of its own, started with the first timer; their
    // callbacks only hand work to the worker pool, so a slow tick never delays another timer.
    asio::io_context timers;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(timers);
    std::once_flag timer_thread_started;

    void start_timer_thread() {
        std::call_once(timer_thread_started, [this] { std::thread([this] { timers.run(); }).detach(); });
    }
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
                the_runtime().workers.post([self, deadline] {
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
    the_runtime().start_timer_thread();
    auto state = std::make_shared<TimerState>(std::move(task), delay, repeat);
    state->arm(asio::steady_timer::clock_type::now() + delay);
    return std::make_shared<Timer>(std::move(state));
}

}  // namespace

void spawn(Task task) { the_runtime().workers.post(std::move(task)); }

void spawn_blocking(Task task) { the_runtime().blocking.post(std::move(task)); }

std::shared_ptr<TimerHandle> every(std::chrono::milliseconds period, Task tick) {
    // A zero period would spin a worker; one millisecond is the shortest schedule on offer.
    return start_timer(std::max(period, std::chrono::milliseconds(1)), std::move(tick), true);
}

std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, Task fire) {
    return start_timer(delay, std::move(fire), false);
}

unsigned worker_count() { return the_runtime().workers_count; }

}  // namespace orvel::runtime
