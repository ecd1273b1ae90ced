/*
 * Keeps the wake callbacks of sleeping runs under increasing keys, until forget drops one or
 * wake_all takes them all.
 */
#include "tezli/sleepers.h"

#include <utility>

namespace orvel::tezli {

std::optional<std::uint64_t> Sleepers::add(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    // Checked under the lock, so a sleep racing with wake_all is either woken or refused, never
    // stranded.
    if (woken_) return std::nullopt;
    const std::uint64_t key = next_key_++;
    waiting_.emplace(key, std::move(wake));
    return key;
}

void Sleepers::forget(std::uint64_t key) {
    std::function<void()> dropped;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    if (auto it = waiting_.find(key); it != waiting_.end()) {
        dropped = std::move(it->second);
        waiting_.erase(it);
    }
}

void Sleepers::wake_all() {
    std::unordered_map<std::uint64_t, std::function<void()>> waking;
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        // Emptying the map first lets a wake call forget without deadlock; its key is simply gone.
        waking.swap(waiting_);
    }
    for (auto& [key, wake] : waking) wake();
}

}  // namespace orvel::tezli
