#pragma once
// The runs of one plugin that wait in `sleep`. A sleep may last up to MAX_SLEEP; when the plugin is
// deleted or replaced, its sleeping runs are woken at once, so they end and free their frames instead
// of staying suspended until their timers fire.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace orvel::tezli {

class Sleepers {
public:
    // Keeps `wake` until `forget` or `wake_all`; none, and `wake` is dropped, once `wake_all` ran.
    std::optional<std::uint64_t> add(std::function<void()> wake);
    // Drops the wake of a run whose timer fired.
    void forget(std::uint64_t key);
    // Calls every kept wake once, outside the lock; later `add`s are refused.
    void wake_all();

private:
    std::mutex mutex_;  // guards woken_, next_key_ and waiting_; never held while a wake runs
    bool woken_ = false;
    std::uint64_t next_key_ = 0;
    std::unordered_map<std::uint64_t, std::function<void()>> waiting_;
};

}  // namespace orvel::tezli
