#include "tezli/actions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <coroutine>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "platform/safe_path.h"
#include "platform/text.h"
#include "tezli/limits.h"
#include "tezli/text.h"

namespace orvel::tezli {

namespace fs = std::filesystem;

namespace {

using K = Action::Kind;

// One sleep, shared by its timer and by the wake-up a stopping plugin gives: whichever comes first
// resumes the run, and the other then does nothing.
class Nap {
public:
    explicit Nap(std::coroutine_handle<> waiting) : waiting_(waiting) {}

    // The timer fired: the run goes on.
    void timer_fired() {
        if (!claim()) return;
        waiting_.resume();
    }

    // The plugin stopped: the timer is dropped and the run goes on (to fail) on a worker, not on the
    // thread that stops the plugin.
    void wake(Timers& timers) {
        if (!claim()) return;
        woken_by_stop_.store(true, std::memory_order_release);
        drop_timer();
        timers.soon([waiting = waiting_] { waiting.resume(); });
    }

    // Keeps the timer's canceller; drops the timer at once when the plugin already woke the run.
    void set_timer(CancelTimer cancel) {
        std::unique_lock lock(mutex_);
        if (timer_dropped_) {
            lock.unlock();
            if (cancel) cancel();
            return;
        }
        cancel_ = std::move(cancel);
    }

    bool woken_by_stop() const { return woken_by_stop_.load(std::memory_order_acquire); }

private:
    bool claim() { return !resumed_.exchange(true, std::memory_order_acq_rel); }
    void drop_timer() {
        CancelTimer cancel;
        {
            std::lock_guard lock(mutex_);
            timer_dropped_ = true;
            cancel = std::move(cancel_);
        }
        if (cancel) cancel();
    }

    std::coroutine_handle<> waiting_;
    std::atomic<bool> resumed_{false};
    std::atomic<bool> woken_by_stop_{false};
    std::mutex mutex_;  // guards cancel_ and timer_dropped_; never held while a canceller runs
    CancelTimer cancel_;
    bool timer_dropped_ = false;
};

struct SleepAwaiter {
    RuntimeHandle runtime;
    std::shared_ptr<Timers> timers;
    std::chrono::nanoseconds delay;
    std::shared_ptr<Nap> nap = nullptr;

    bool await_ready() const noexcept { return false; }
    // Once the run is known to the plugin's sleepers or its timer is set, it may resume on another
    // thread at once: from there on only locals are touched, never this frame.
    bool await_suspend(std::coroutine_handle<> waiting) {
        nap = std::make_shared<Nap>(waiting);
        auto held_nap = nap;
        auto held_timers = timers;
        // The timer holds the plugin only weakly, so a stopped plugin is freed while its timers wait.
        std::weak_ptr<SharedRuntime> plugin = runtime;
        const auto key = runtime->sleepers().add([held_nap, held_timers] { held_nap->wake(*held_timers); });
        if (!key) return false;  // stopped already: no wait, the run fails at once
        CancelTimer cancel = held_timers->after(delay, [held_nap, plugin, key = *key] {
            if (auto alive = plugin.lock()) alive->sleepers().forget(key);
            held_nap->timer_fired();
        });
        held_nap->set_timer(std::move(cancel));
        return true;
    }
    // Whether the run may go on: not when its plugin stopped during (or before) the wait.
    bool await_resume() const noexcept { return !runtime->stopped() && !nap->woken_by_stop(); }
};

// How long `sleep` waits: nothing for a negative or not-a-number value, at most MAX_SLEEP.
std::chrono::nanoseconds sleep_duration(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    if (seconds >= static_cast<double>(MAX_SLEEP.count())) return MAX_SLEEP;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

bool exists_following_links(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<void> copy_tree(const fs::path& from, const fs::path& to, const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        fs::create_directories(to.parent_path(), ec);  // a failure shows in the copy below
        if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
            return fail(fmt::format("复制文件失败 {}: {}", from.string(), ec.message()));
        return ok();
    }
    fs::directory_iterator entries(from, ec);
    if (ec) return fail(fmt::format("读取目录失败: {}", ec.message()));
    for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
        if (ec) return fail(fmt::format("读取目录项失败: {}", ec.message()));
        const fs::path source = entries->path();
        std::error_code same_ec;
        if (fs::equivalent(source, root, same_ec)) continue;  // the copy's own target, inside its source
        ORVEL_CHECK(copy_tree(source, to / source.filename(), root));
    }
    if (ec) return fail(fmt::format("读取目录项失败: {}", ec.message()));
    return ok();
}

Result<void> copy_action(const Action& a, const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const auto status = fs::status(from, ec);
    if (ec || !fs::exists(status)) return fail(fmt::format("复制失败：\"{}\" 不存在", a.first));
    fs::create_directories(to, ec);
    if (ec) return fail(fmt::format("创建目标目录失败: {}", ec.message()));
    // A folder's entries land directly in the target; a file lands in it under its own name.
    if (fs::is_directory(status)) return copy_recursive(from, to);
    return copy_recursive(from, to / files::last_component(from).value_or("x"));
}

Result<void> move_action(const Action& a, const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!exists_following_links(from)) return fail(fmt::format("移动失败：\"{}\" 不存在", a.first));
    fs::create_directories(to, ec);
    if (ec) return fail(fmt::format("创建目标目录失败: {}", ec.message()));
    fs::rename(from, to / files::last_component(from).value_or("x"), ec);
    if (ec) return fail(fmt::format("移动失败: {}", ec.message()));
    return ok();
}

Result<void> delete_action(const fs::path& path) {
    if (!exists_following_links(path)) return ok();
    std::error_code ec;
    fs::remove_all(path, ec);  // a link is removed itself, never what it points to
    if (ec) return fail(fmt::format("删除失败: {}", ec.message()));
    return ok();
}

Result<void> mkdir_action(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail(fmt::format("创建目录失败: {}", ec.message()));
    return ok();
}

Result<void> list_files_action(const Action& a, const fs::path& path, Run& run) {
    std::error_code ec;
    fs::directory_iterator entries(path, ec);
    if (ec) return fail(fmt::format("列出目录失败: {}", ec.message()));
    std::vector<std::string> names;
    for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
        std::string name = entries->path().filename().string();
        if (orvel::is_valid_utf8(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::string text = names.empty() ? fmt::format("\"{}\" 目录为空", a.first)
                                     : fmt::format("\"{}\" 包含：{}", a.first, fmt::join(names, ", "));
    run.notes.push_back({Notify::Kind::Toast, std::move(text)});
    return ok();
}

bool touches_files(K kind) {
    return kind == K::Copy || kind == K::Move || kind == K::Delete || kind == K::Mkdir || kind == K::Exists ||
           kind == K::ListFiles;
}

}  // namespace

Result<void> exec_action_now(const RuntimeHandle& runtime, const Action& a, Run& run) {
    switch (a.kind) {
    case K::Popup: run.notes.push_back({Notify::Kind::Popup, a.first}); return ok();
    case K::Toast: run.notes.push_back({Notify::Kind::Toast, a.first}); return ok();
    case K::LaunchGame: return fail("launchGame 尚未实现（P1）");
    default: break;
    }
    const auto [first, second] = runtime->with([&](const PluginRuntime& r) {
        return std::pair{r.resolve_path(a.first), a.kind == K::Copy || a.kind == K::Move ? r.resolve_path(a.second) : fs::path()};
    });
    if (touches_files(a.kind) && !run.host.file_actions) return fail("文件操作在此环境中已关闭");
    switch (a.kind) {
    case K::Copy: return copy_action(a, first, second);
    case K::Move: return move_action(a, first, second);
    case K::Delete: return delete_action(first);
    case K::Mkdir: return mkdir_action(first);
    case K::ListFiles: return list_files_action(a, first, run);
    case K::Exists:
        run.notes.push_back({Notify::Kind::Toast, exists_following_links(first) ? fmt::format("\"{}\" 存在", a.first)
                                                                              : fmt::format("\"{}\" 不存在", a.first)});
        return ok();
    case K::Open: {
        // The opener hands the path to the user's default application, never to a shell.
        if (!run.host.opener) return fail("打开失败: 没有可用的打开方式");
        auto opened = run.host.opener->open(first.string());
        if (!opened) return fail(fmt::format("打开失败: {}", opened.error().message));
        return ok();
    }
    default: return ok();
    }
}

Result<void> copy_recursive(const fs::path& from, const fs::path& to) { return copy_tree(from, to, to); }

Task exec_action(const RuntimeHandle& runtime, const Action& a, Run& run) {
    if (a.kind != K::Sleep) co_return exec_action_now(runtime, a, run);
    const auto delay = sleep_duration(a.seconds);
    if (delay.count() == 0) co_return ok();
    if (!run.host.timers) co_return fail("等待失败: 没有可用的计时器");
    // A named awaiter: GCC 12 mishandles temporaries with destructors inside a co_await expression.
    SleepAwaiter sleeping{runtime, run.host.timers, delay};
    const bool go_on = co_await sleeping;
    if (!go_on) co_return fail("插件已停止");
    co_return ok();
}

}  // namespace orvel::tezli
