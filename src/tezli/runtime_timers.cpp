#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/runtime.h"
#include "tezli/timers.h"

namespace orvel::tezli {

namespace {

class RuntimeTimers final : public Timers, public std::enable_shared_from_this<RuntimeTimers> {
public:
    CancelTimer after(std::chrono::nanoseconds delay, std::function<void()> fire) override {
        // The runtime counts in milliseconds; a wait is never cut short by the rounding.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        std::lock_guard lock(mutex_);
        const std::uint64_t id = next_id_++;
        // Held until it fires: dropping a timer's handle would cancel it.
        pending_[id] = runtime::after(ms, [self = shared_from_this(), id, fire = std::move(fire)] {
            self->release(id);
            fire();
        });
        // Dropping the handle cancels the runtime's timer and frees `fire` with it.
        return [weak = weak_from_this(), id] {
            if (auto self = weak.lock()) self->release(id);
        };
    }

    // Straight onto the worker pool's queue: no timer is involved.
    void soon(std::function<void()> fire) override { runtime::spawn(std::move(fire)); }

private:
    void release(std::uint64_t id) {
        std::shared_ptr<runtime::TimerHandle> fired;
        std::lock_guard lock(mutex_);
        if (auto it = pending_.find(id); it != pending_.end()) {
            fired = std::move(it->second);
            pending_.erase(it);
        }
    }

    std::mutex mutex_;  // guards pending_ and next_id_
    std::unordered_map<std::uint64_t, std::shared_ptr<runtime::TimerHandle>> pending_;
    std::uint64_t next_id_ = 0;
};

}  // namespace

std::shared_ptr<Timers> runtime_timers() {
    static const std::shared_ptr<Timers> timers = std::make_shared<RuntimeTimers>();
    return timers;
}

}  // namespace orvel::tezli
