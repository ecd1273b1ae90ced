#include "updater/apply_gate.h"

#include "updater/helper.h"

namespace orvel::updater {

const char* const APPLY_UNDER_WAY = "更新正在安装，请等待启动器重新启动";

bool ApplyGate::busy() {
    if (starting_) return true;
    if (!helper_) return false;
    // A helper that cannot be asked about any more (it was reaped elsewhere) has ended too.
    auto exited = helper_->try_wait();
    if (exited && !exited->has_value()) return true;
    helper_.reset();
    return false;
}

Result<std::shared_ptr<process::Child>> ApplyGate::start(const UpdateSite& site, std::string_view version,
                                                         int launcher_pid, const UpdateTimings& timings) {
    {
        std::lock_guard lock(mutex_);
        if (busy()) return fail(APPLY_UNDER_WAY);
        starting_ = true;
    }
    // Reopens the gate however the start ends, an exception included; a helper that now runs keeps
    // it closed until it exits.
    struct Finish {
        ApplyGate& gate;
        std::shared_ptr<process::Child> helper;
        ~Finish() {
            std::lock_guard lock(gate.mutex_);
            gate.starting_ = false;
            gate.helper_ = std::move(helper);
        }
    } finish{*this, nullptr};
    ORVEL_TRY(started, start_apply(site, version, launcher_pid, timings));
    finish.helper = std::move(started);
    return std::shared_ptr<process::Child>(finish.helper);
}

void ApplyGate::quit_after(std::chrono::milliseconds delay, std::function<void()> quit) {
    auto timer = runtime::after(delay, std::move(quit));
    std::lock_guard lock(mutex_);
    quit_timer_ = std::move(timer);
}

}  // namespace orvel::updater
