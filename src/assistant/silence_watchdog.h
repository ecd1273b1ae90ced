#pragma once
// Ends a streamed answer that goes silent: once armed, it raises its flag when no chunk has arrived
// for the limit, counted afresh from every chunk. The flag is the request's cancel flag, which the
// transfer looks at while it waits.
#include <atomic>
#include <chrono>
#include <memory>

namespace orvel::assistant {

class SilenceWatchdog {
public:
    explicit SilenceWatchdog(std::chrono::milliseconds limit);
    ~SilenceWatchdog();
    SilenceWatchdog(const SilenceWatchdog&) = delete;
    SilenceWatchdog& operator=(const SilenceWatchdog&) = delete;

    void arm();    // the answer's head has arrived: the clock starts
    void touch();  // a chunk arrived (cheap: one clock read and one store)
    bool fired() const;
    const std::atomic<bool>* flag() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvel::assistant
