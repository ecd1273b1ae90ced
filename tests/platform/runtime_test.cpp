#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/runtime.h"

namespace orvel::runtime {
namespace {

using namespace std::chrono_literals;

// Waits (generously) until `done` holds; the condition is re-checked whenever a task signals.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    // Notifies under the lock, so a waiter that sees the count can destroy the Signal at once.
    void bump() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool wait_for_count(int n, std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return count >= n; });
    }
};

TEST(Runtime, HasAtLeastFourWorkers) { EXPECT_GE(worker_count(), 4u); }

TEST(Runtime, AThrowingTaskDoesNotStopThePool) {
    Signal signal;
    spawn([] { throw std::runtime_error("task failure on purpose"); });
    spawn_blocking([] { throw 42; });
    for (unsigned i = 0; i < worker_count() * 2; ++i) spawn([&] { signal.bump(); });
    EXPECT_TRUE(signal.wait_for_count(static_cast<int>(worker_count() * 2)));
}

TEST(Runtime, BlockingWorkDoesNotStarveWorkers) {
    // Occupy more blocking threads than there are workers; workers must still run tasks.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        Signal blocked, released;
    };
    auto gate = std::make_shared<Gate>();
    const int held = static_cast<int>(worker_count() + 2);
    for (int i = 0; i < held; ++i)
        spawn_blocking([gate] {
            gate->blocked.bump();
            {
                std::unique_lock lock(gate->mutex);
                gate->opened.wait(lock, [&] { return gate->open; });
            }
            gate->released.bump();
        });
    ASSERT_TRUE(gate->blocked.wait_for_count(held));
    Signal worked;
    spawn([&] { worked.bump(); });
    EXPECT_TRUE(worked.wait_for_count(1));
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    EXPECT_TRUE(gate->released.wait_for_count(held));
}

// Threads start as work comes; a burst still gets one thread per task up to each pool's bound, so
// tasks that wait for one another all run at once.
TEST(Runtime, ABurstRunsSideBySideUpToEachPoolsBound) {
    struct Meeting {
        explicit Meeting(int n) : expected(n) {}
        const int expected;
        std::mutex mutex;
        std::condition_variable all_here;
        int arrived = 0;
        Signal left;
        void arrive() {
            std::unique_lock lock(mutex);
            ++arrived;
            all_here.notify_all();
            all_here.wait_for(lock, 20s, [&] { return arrived >= expected; });
        }
    };
    for (auto [pool, count] : {std::pair{&spawn, static_cast<int>(worker_count())}, {&spawn_blocking, 64}}) {
        auto meeting = std::make_shared<Meeting>(count);
        for (int i = 0; i < count; ++i)
            pool([meeting] {
                meeting->arrive();
                meeting->left.bump();
            });
        ASSERT_TRUE(meeting->left.wait_for_count(count));
        std::lock_guard lock(meeting->mutex);
        EXPECT_EQ(meeting->arrived, count);
    }
}

TEST(Runtime, RunBlockingReturnsTheValue) {
    std::atomic<bool> on_other_thread{false};
    auto caller = std::this_thread::get_id();
    int value = run_blocking([&] {
        on_other_thread = std::this_thread::get_id() != caller;
        return 7;
    });
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(on_other_thread);
}

TEST(Runtime, AfterFiresOnceAndCancelledTimersNeverFire) {
    auto fired = std::make_shared<Signal>();
    auto cancelled_fires = std::make_shared<std::atomic<int>>(0);
    auto once = after(10ms, [fired] { fired->bump(); });
    auto never = after(300ms, [cancelled_fires] { (*cancelled_fires)++; });
    never->cancel();
    {
        auto dropped = after(300ms, [cancelled_fires] { (*cancelled_fires)++; });
    }
    ASSERT_TRUE(fired->wait_for_count(1));
    // A later one-shot timer bounds the wait for the cancelled ones without a racing sleep.
    auto later = std::make_shared<Signal>();
    auto probe = after(600ms, [later] { later->bump(); });
    ASSERT_TRUE(later->wait_for_count(1));
    EXPECT_EQ(cancelled_fires->load(), 0);
    std::lock_guard lock(fired->mutex);
    EXPECT_EQ(fired->count, 1);
}

TEST(Runtime, EveryRepeatsUntilCancelledAndTicksNeverOverlap) {
    struct State {
        Signal ticks;
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
    };
    auto state = std::make_shared<State>();
    auto timer = every(5ms, [state] {
        if (state->running.fetch_add(1) != 0) state->overlapped = true;
        std::this_thread::sleep_for(15ms);  // longer than the period
        state->running.fetch_sub(1);
        state->ticks.bump();
    });
    ASSERT_TRUE(state->ticks.wait_for_count(4));
    timer->cancel();
    int at_cancel;
    {
        std::lock_guard lock(state->ticks.mutex);
        at_cancel = state->ticks.count;
    }
    auto later = std::make_shared<Signal>();
    auto probe = after(200ms, [later] { later->bump(); });
    ASSERT_TRUE(later->wait_for_count(1));
    std::lock_guard lock(state->ticks.mutex);
    EXPECT_LE(state->ticks.count, at_cancel + 1);  // at most the tick already under way
    EXPECT_FALSE(state->overlapped);
}

}  // namespace
}  // namespace orvel::runtime
