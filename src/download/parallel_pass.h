#pragma once
// The machinery of the installation's parallel passes: jobs on the blocking pool behind a counting
// semaphore (a download blocks its thread, so permits bound the threads taken, not only the
// transfers), a wait that wakes on every finished job, and a progress reporter on a timer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>

#include "platform/runtime.h"

namespace orvel::download {

class ParallelPass {
public:
    explicit ParallelPass(std::ptrdiff_t permits);
    // Joins: jobs borrow the stage's state, so none may outlive it.
    ~ParallelPass();
    ParallelPass(const ParallelPass&) = delete;
    ParallelPass& operator=(const ParallelPass&) = delete;
    // Waits for a permit, then runs `job` on the blocking pool; gives up (false) once `cancel` is set.
    bool start(std::function<void()> job, const std::atomic<bool>& cancel, std::chrono::milliseconds poll);
    // Waits until `done()` holds (true) or `cancel` is set (false); re-checks on every finished job and
    // at least every `poll`.
    bool wait_until(const std::function<bool()>& done, const std::atomic<bool>& cancel,
                    std::chrono::milliseconds poll);
    // Runs `make_job(i)` for every i below `count`, started in order, then waits until `done()`
    // holds. False when `cancel` was seen first, while waiting for the jobs; no job starts after the
    // cancel, and those under way end on their own (join() waits for them). `make_job` is copied:
    // what it refers to must outlive join().
    bool run_all(std::size_t count, const std::function<std::function<void()>(std::size_t)>& make_job,
                 const std::function<bool()>& done, const std::atomic<bool>& cancel, std::chrono::milliseconds poll);
    // The first half of run_all: starts the lanes and returns at once; wait_until() then waits for
    // the jobs. Lanes take no further job once `cancel` or, when given, `halt` is set.
    bool start_lanes(std::size_t count, const std::function<std::function<void()>(std::size_t)>& make_job,
                     const std::atomic<bool>& cancel, std::chrono::milliseconds poll,
                     const std::atomic<bool>* halt = nullptr);
    // Waits until every started job has ended (downloads stop soon after a cancel).
    void join();

private:
    std::ptrdiff_t lanes_;
    struct State {
        explicit State(std::ptrdiff_t permits) : permits(permits) {}
        std::counting_semaphore<1024> permits;
        std::mutex mutex;  // guards running
        std::condition_variable changed;
        std::size_t running = 0;
    };
    std::shared_ptr<State> state_;
};

// Runs `body(i)` for every i below `count` on the blocking pool, at most `permits` at once, and
// returns when all have run (hashing files already present, which is bound by the disk, not by one core).
void parallel_for(std::size_t count, std::ptrdiff_t permits, const std::function<void(std::size_t)>& body);

// How many files to hash at once: one per core, at least four (reads of a cold cache wait on the
// disk) and at most sixteen.
std::ptrdiff_t hash_lanes();

// A progress reporter: `tick` runs at once and then every `period` until it answers false or the
// reporter is finished. finish() stops the timer and runs one last tick, so the stage's own events
// follow the reporter's.
class Reporter {
public:
    Reporter(std::chrono::milliseconds period, std::function<bool()> tick);
    ~Reporter();
    void finish();
    void stop();

private:
    struct State {
        // Serialises ticks (so a late timer tick never lands after the last one) and guards timer and
        // ended. A tick emits while holding it: it is the reporter's own lock, nothing else takes it,
        // and emitting never blocks (Emitter contract).
        std::mutex mutex;
        std::function<bool()> tick;
        std::shared_ptr<runtime::TimerHandle> timer;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace orvel::download
