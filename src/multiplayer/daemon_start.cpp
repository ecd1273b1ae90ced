#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "install/download/download_log.h"
#include "multiplayer/daemon_api.h"
#include "multiplayer/daemon_lifecycle.h"
#include "multiplayer/tool_install.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/text.h"

namespace orvel::multiplayer {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A 2xx answer whose body is blank or JSON: a daemon answering anything else is not taken as started.
bool answers_state(const http::Client& client, std::uint16_t port) {
    auto reply = client.get(daemon_url(port, "state"));
    if (!reply || !reply->ok()) return false;
    return trim_space(reply->body).empty() || parse_json(reply->body).has_value();
}

// The port in the launch line of the daemon's own run's log: the newest log folder named after its
// process id, so an older run's log never lends its port.
std::optional<std::uint16_t> reported_port(const fs::path& home, int pid) {
    if (auto dir = log_dir_of_pid(terracotta_log_dirs(home), pid))
        if (auto text = files::read_text(dir->log)) return launched_port(*text);
    return std::nullopt;
}

// A daemon that an earlier launcher left running, through the lock file: reused when its port answers,
// after being sent back to idle if it is busy.
Result<std::optional<std::uint16_t>> find_running_daemon(const DaemonEnvironment& env) {
    auto port = read_lock_port(env.home);
    if (!port) return std::optional<std::uint16_t>();
    http::Client probe({.total_limit = env.timings.reuse_probe, .use_system_proxy = false});
    auto reply = probe.get(daemon_url(*port, "state"));
    if (!reply || !reply->ok()) {
        install::dl_log(fmt::format("锁文件存在但端口 {} 无响应，将重新启动", *port));
        return std::optional<std::uint16_t>();
    }
    auto doc = parse_json(reply->body);
    if (!doc || state_name(*doc) != "waiting") {
        install::dl_log("复用的陶瓦守护进程非 waiting 状态，重置到 waiting");
        http::Client reset({.total_limit = env.timings.reuse_reset, .use_system_proxy = false});
        (void)reset.get(daemon_url(*port, "state/ide"));
    }
    install::dl_log(fmt::format("探测到已有陶瓦联机守护进程（端口 {}），直接复用", *port));
    return port;
}

struct StartedDaemon {
    std::unique_ptr<process::Child> child;
    std::uint16_t port = 0;
};

class Starting {
public:
    Starting(std::unique_ptr<process::Child> child, const RoomsTimings& timings)
        : child_(std::move(child)), timings_(timings) {}

    // Every failure from here on ends the child, so no daemon we gave up on keeps running.
    ~Starting() {
        if (!child_) return;
        child_->kill();
        (void)child_->wait();
    }

    // A message when the child has exited (checked before every wait, so a daemon that dies at once is
    // reported at once instead of after the whole time limit).
    Result<void> still_running() {
        auto exited = child_->try_wait();
        if (!exited) return fail(fmt::format("启动陶瓦联机失败: {}", exited.error().message));
        if (*exited) return fail(fmt::format("启动陶瓦联机失败: 守护进程已退出（退出码 {}）", **exited));
        return {};
    }

    Result<StartedDaemon> wait_until_ready(const fs::path& home) {
        const int pid = child_->pid();
        std::optional<std::uint16_t> port;
        for (auto deadline = Clock::now() + timings_.port_wait;;) {
            ORVEL_CHECK(still_running());
            port = reported_port(home, pid);
            if (port) break;
            if (Clock::now() >= deadline) return fail("陶瓦联机启动超时，请检查网络后重试");
            std::this_thread::sleep_for(timings_.start_poll);
        }
        http::Client probe({.total_limit = timings_.ready_probe, .use_system_proxy = false});
        for (auto deadline = Clock::now() + timings_.ready_wait;;) {
            ORVEL_CHECK(still_running());
            if (answers_state(probe, *port)) return StartedDaemon{std::move(child_), *port};
            if (Clock::now() >= deadline) return fail("陶瓦联机启动后无响应，请重试");
            std::this_thread::sleep_for(timings_.start_poll);
            // A launch line read while the daemon was still writing it is read again.
            if (auto again = reported_port(home, pid)) port = again;
        }
    }

private:
    std::unique_ptr<process::Child> child_;
    const RoomsTimings& timings_;
};

Result<StartedDaemon> start_daemon(const fs::path& executable, const DaemonEnvironment& env) {
    // The tool's daemon mode; it announces its port in its log, not on its output, which is discarded.
    // In a session of its own, away from the launcher's terminal, it outlives the launcher and its
    // signals.
    process::SpawnOptions options{.new_session = true, .discard_output = true, .null_stdin = true};
    auto child = process::spawn({executable.string(), "--daemon"}, options);
    if (!child) return fail(fmt::format("启动陶瓦联机失败: {}", child.error().message));
    Starting starting(std::move(*child), env.timings);
    return starting.wait_until_ready(env.home);
}

}  // namespace

Result<std::uint32_t> terracotta_start(DaemonSlot& slot, const DaemonEnvironment& env) {
    ORVEL_TRY(running, slot.with([](TerracottaProcess& p) -> Result<std::optional<std::uint32_t>> {
        if (!p.child) return std::optional<std::uint32_t>();
        auto exited = p.child->try_wait();
        if (!exited) return fail(exited.error().message);
        if (!*exited) return std::optional<std::uint32_t>(p.port);
        return std::optional<std::uint32_t>();
    }));
    if (running) return *running;

    ORVEL_TRY(executable, terracotta_ensure_binary(env.game_dir, env.release, env.endpoints, env.timings));

    ORVEL_TRY(found, find_running_daemon(env));
    if (found) {
        ORVEL_CHECK(slot.with([&](TerracottaProcess& p) -> Result<void> {
            // An own daemon that has exited is dropped, so that stop ends the reused one instead of
            // only forgetting it.
            if (p.child && p.child->try_wait().value_or(std::nullopt)) p.child.reset();
            p.port = *found;
            return {};
        }));
        return std::uint32_t{*found};
    }

    ORVEL_TRY(started, start_daemon(executable, env));
    const std::uint32_t port = started.port;
    auto recorded = slot.with([&](TerracottaProcess& p) -> Result<void> {
        // A child recorded earlier is let go without being killed; only our handle on it closes.
        p.child = std::move(started.child);
        p.port = port;
        return {};
    });
    if (!recorded) {
        // Nothing could stop a daemon the slot does not hold.
        started.child->kill();
        (void)started.child->wait();
        return tl::unexpected(recorded.error());
    }
    install::dl_log(fmt::format("陶瓦联机已启动，端口 {}", port));
    return port;
}

}  // namespace orvel::multiplayer
