#include "tezli/actions.h"

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <system_error>

#include <fmt/format.h>

#include "platform/text.h"
#include "tezli/limits.h"
#include "tezli/text.h"

namespace orvel::tezli {

namespace fs = std::filesystem;

namespace {

using K = Action::Kind;

struct SleepAwaiter {
    Timers& timers;
    std::chrono::nanoseconds delay;

    bool await_ready() const noexcept { return false; }
    // Nothing of this frame is touched after the timer is set: it may fire on another thread at once.
    void await_suspend(std::coroutine_handle<> waiting) {
        timers.after(delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

// How long `sleep` waits: nothing for a negative or not-a-number value, at most MAX_SLEEP.
std::chrono::nanoseconds sleep_duration(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    if (seconds >= static_cast<double>(MAX_SLEEP.count())) return MAX_SLEEP;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

// The last name of a path, read the way a file system reads it ("a/b/" and "a/b/." end in b); none
// for a path that ends in ".." or names only a root.
std::optional<fs::path> final_name(const fs::path& path) {
    std::optional<fs::path> last;
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (!last || *last == "..") return std::nullopt;
    return last;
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
    return copy_recursive(from, to / final_name(from).value_or("x"));
}

Result<void> move_action(const Action& a, const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!exists_following_links(from)) return fail(fmt::format("移动失败：\"{}\" 不存在", a.first));
    fs::create_directories(to, ec);
    if (ec) return fail(fmt::format("创建目标目录失败: {}", ec.message()));
    fs::rename(from, to / final_name(from).value_or("x"), ec);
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
    co_await SleepAwaiter{*run.host.timers, delay};
    co_return ok();
}

}  // namespace orvel::tezli
