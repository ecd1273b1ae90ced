#include "download/parallel_pass.h"

#include <algorithm>
#include <thread>

namespace orvel::download {

ParallelPass::ParallelPass(std::ptrdiff_t permits) : lanes_(permits), state_(std::make_shared<State>(permits)) {}

ParallelPass::~ParallelPass() { join(); }

bool ParallelPass::start(std::function<void()> job, const std::atomic<bool>& cancel, std::chrono::milliseconds poll) {
    while (!state_->permits.try_acquire_for(poll))
        if (cancel.load(std::memory_order_acquire)) return false;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->running;
    }
    runtime::spawn_blocking([state = state_, job = std::move(job)] {
        struct Done {
            State& s;
            ~Done() {
                s.permits.release();
                {
                    std::lock_guard lock(s.mutex);
                    --s.running;
                }
                s.changed.notify_all();
            }
        } done{*state};
        job();
    });
    return true;
}

bool ParallelPass::wait_until(const std::function<bool()>& done, const std::atomic<bool>& cancel,
                              std::chrono::milliseconds poll) {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (done()) return true;
        if (cancel.load(std::memory_order_acquire)) return false;
        state_->changed.wait_for(lock, poll);
    }
}

bool ParallelPass::run_all(std::size_t count, const std::function<std::function<void()>(std::size_t)>& make_job,
                           const std::function<bool()>& done, const std::atomic<bool>& cancel,
                           std::chrono::milliseconds poll) {
    return start_lanes(count, make_job, cancel, poll) && wait_until(done, cancel, poll);
}

bool ParallelPass::start_lanes(std::size_t count, const std::function<std::function<void()>(std::size_t)>& make_job,
                               const std::atomic<bool>& cancel, std::chrono::milliseconds poll,
                               const std::atomic<bool>* halt) {
    // One lane per permit, each taking the next job as it finishes one: the same jobs in the same
    // order, at most `permits` at once, without a hand-over between threads for every job.
    struct Lanes {
        Lanes(std::function<std::function<void()>(std::size_t)> m, std::size_t c, const std::atomic<bool>& f,
              const std::atomic<bool>* h)
            : make_job(std::move(m)), count(c), cancel(f), halt(h) {}
        std::function<std::function<void()>(std::size_t)> make_job;
        std::atomic<std::size_t> next{0};
        std::size_t count;
        const std::atomic<bool>& cancel;
        const std::atomic<bool>* halt;
        bool stopped() const {
            return cancel.load(std::memory_order_acquire) || (halt && halt->load(std::memory_order_acquire));
        }
    };
    auto lanes = std::make_shared<Lanes>(make_job, count, cancel, halt);
    const std::size_t wanted = std::min<std::size_t>(count, static_cast<std::size_t>(lanes_));
    for (std::size_t lane = 0; lane < wanted; ++lane) {
        if (!start(
                [lanes] {
                    for (std::size_t i; !lanes->stopped() && (i = lanes->next.fetch_add(1)) < lanes->count;)
                        lanes->make_job(i)();
                },
                cancel, poll))
            return false;
    }
    return true;
}

void ParallelPass::join() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->running == 0; });
}

void parallel_for(std::size_t count, std::ptrdiff_t permits, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    // Small batches on a few threads: one job per file would cost more in hand-offs than the hash.
    const std::size_t lanes = std::min<std::size_t>(count, static_cast<std::size_t>(permits));
    std::atomic<std::size_t> next{0};
    const std::atomic<bool> never{false};
    ParallelPass pass(permits);
    for (std::size_t lane = 0; lane < lanes; ++lane)
        pass.start(
            [&] {
                for (std::size_t i; (i = next.fetch_add(1)) < count;) body(i);
            },
            never, std::chrono::milliseconds(100));
    pass.join();
}

std::ptrdiff_t hash_lanes() {
    return std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::thread::hardware_concurrency()), 4, 16);
}

Reporter::Reporter(std::chrono::milliseconds period, std::function<bool()> tick) : state_(std::make_shared<State>()) {
    state_->tick = std::move(tick);
    std::lock_guard lock(state_->mutex);
    if (!state_->tick()) {
        state_->ended = true;
        return;
    }
    state_->timer = runtime::every(period, [weak = std::weak_ptr<State>(state_)] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        if (state->ended) return;
        if (!state->tick()) {
            state->ended = true;
            if (state->timer) state->timer->cancel();
        }
    });
}

Reporter::~Reporter() { stop(); }

void Reporter::finish() {
    std::lock_guard lock(state_->mutex);
    if (state_->timer) state_->timer->cancel();
    if (state_->ended) return;
    state_->ended = true;
    state_->tick();
}

void Reporter::stop() {
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
    if (state_->timer) state_->timer->cancel();
}

}  // namespace orvel::download
