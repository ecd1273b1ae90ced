#pragma once
// Stand-ins for what a run reaches outside its runtime: timers that fire when the test says so, and
// an opener that records what it was asked to open.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/opener.h"
#include "tezli/timers.h"

namespace orvel::tezli::testing {

class QueuedTimers final : public Timers {
public:
    CancelTimer after(std::chrono::nanoseconds delay, std::function<void()> fire) override {
        if (on_sleep) on_sleep(delay);
        std::lock_guard lock(mutex_);
        const std::uint64_t id = next_id_++;
        queue_.push_back({id, std::move(fire)});
        return [this, id] {
            std::lock_guard lock(mutex_);
            std::erase_if(queue_, [id](const Queued& q) { return q.id == id; });
        };
    }
    // Fires the oldest pending timer on this thread; false when none is pending.
    bool fire_next() {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            fire = std::move(queue_.front().fire);
            queue_.pop_front();
        }
        fire();
        return true;
    }
    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

    std::function<void(std::chrono::nanoseconds)> on_sleep;

private:
    struct Queued {
        std::uint64_t id;
        std::function<void()> fire;
    };
    std::mutex mutex_;  // guards queue_ and next_id_
    std::deque<Queued> queue_;
    std::uint64_t next_id_ = 0;
};

// Opens nothing; a path that does not exist fails, as the system opener does.
class RecordingOpener final : public Opener {
public:
    Result<void> open(const std::string& target) override {
        if (on_open) on_open(target);
        std::error_code ec;
        if (!std::filesystem::exists(target, ec)) return fail("no such file or folder: " + target);
        return {};
    }
    std::function<void(const std::string&)> on_open;
};

}  // namespace orvel::tezli::testing
