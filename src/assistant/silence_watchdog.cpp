#include "assistant/silence_watchdog.h"

#include <mutex>

#include "platform/runtime.h"

namespace orvel::assistant {

using Clock = std::chrono::steady_clock;

struct SilenceWatchdog::State : std::enable_shared_from_this<State> {
    explicit State(std::chrono::milliseconds l) : limit(l) {}

    const std::chrono::milliseconds limit;
    std::atomic<Clock::rep> last_chunk{0};
    std::atomic<bool> raised{false};
    std::atomic<bool> stopped{false};
    std::mutex timer_mutex;  // guards timer (replaced from the timer's own callback)
    std::shared_ptr<runtime::TimerHandle> timer;

    // One timer at a time, set for the moment the limit would pass since the last chunk: chunks cost
    // no timer work, and a late look re-arms for what is left.
    void schedule(std::chrono::milliseconds delay) {
        std::weak_ptr<State> weak = shared_from_this();
        auto next = runtime::after(delay, [weak] {
            if (auto self = weak.lock()) self->look();
        });
        std::lock_guard lock(timer_mutex);
        if (stopped) {
            next->cancel();
            return;
        }
        timer = std::move(next);
    }

    void look() {
        if (stopped) return;
        const auto silent = Clock::now() - Clock::time_point(Clock::duration(last_chunk.load()));
        if (silent >= limit) {
            raised = true;
            return;
        }
        schedule(std::chrono::ceil<std::chrono::milliseconds>(limit - silent));
    }

    void stop() {
        stopped = true;
        std::lock_guard lock(timer_mutex);
        if (timer) timer->cancel();
        timer.reset();
    }
};

SilenceWatchdog::SilenceWatchdog(std::chrono::milliseconds limit) : state_(std::make_shared<State>(limit)) {}

SilenceWatchdog::~SilenceWatchdog() { state_->stop(); }

void SilenceWatchdog::arm() {
    touch();
    state_->schedule(state_->limit);
}

void SilenceWatchdog::touch() { state_->last_chunk.store(Clock::now().time_since_epoch().count()); }

bool SilenceWatchdog::fired() const { return state_->raised.load(); }

const std::atomic<bool>* SilenceWatchdog::flag() const { return &state_->raised; }

}  // namespace orvel::assistant
