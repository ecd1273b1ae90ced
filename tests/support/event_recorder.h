#pragma once
// Records every event a component emits, in order, safe from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/events.h"

namespace orvel::testing {

struct RecordedEvent {
    std::string name;
    Json payload;
};

class EventRecorder : public Emitter {
public:
    void emit(const std::string& event, const Json& payload) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({event, payload});
        }
        changed_.notify_all();
    }
    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Json> payloads(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<Json> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e.payload);
        return out;
    }
    // Waits until `done(events)` holds or the limit passes; returns whether it held.
    template <class Predicate>
    bool wait_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(events_); });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;  // guards events_
    mutable std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

}  // namespace orvel::testing
