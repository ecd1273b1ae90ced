#include "tezli/task.h"

#include <fmt/format.h>

namespace orvel::tezli {

namespace {

// The frame that owns a started run; it frees itself when the run ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

Detached run_root(Task task, Done done) {
    Result<void> outcome;
    try {
        outcome = co_await std::move(task);
    } catch (const std::exception& e) {
        outcome = fail(fmt::format("插件运行异常: {}", e.what()));
    }
    done(std::move(outcome));
}

}  // namespace

void start(Task task, Done done) { run_root(std::move(task), std::move(done)); }

}  // namespace orvel::tezli
