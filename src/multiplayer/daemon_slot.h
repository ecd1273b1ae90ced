#pragma once
// The slot that remembers the room daemon for the rest of the process: the child this launcher started
// (absent for a daemon it found already running) and the daemon's port. Held only for short sections;
// never across a download or a request.
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/process.h"
#include "platform/result.h"

namespace orvel::multiplayer {

struct TerracottaProcess {
    std::unique_ptr<process::Child> child;
    std::uint32_t port = 0;  // 0: no daemon recorded
};

class DaemonSlot {
public:
    // Runs `fn` (which answers a Result) with the slot locked. When a holder failed with an exception
    // the slot's content can no longer be trusted, and every later use answers a message instead.
    template <class F>
    auto with(F&& fn) -> std::invoke_result_t<F, TerracottaProcess&> {
        std::lock_guard lock(mutex_);
        if (broken_) return fail("陶瓦联机状态异常，请重启启动器后再试");
        try {
            return fn(process_);
        } catch (...) {
            broken_ = true;
            throw;
        }
    }

private:
    std::mutex mutex_;  // guards process_ and broken_
    TerracottaProcess process_;
    bool broken_ = false;
};

}  // namespace orvel::multiplayer
