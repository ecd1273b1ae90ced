#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "download/download_log.h"
#include "multiplayer/daemon_api.h"
#include "multiplayer/daemon_lifecycle.h"
#include "multiplayer/tool_install.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/room_tool.h"
#include "platform/text.h"

namespace orvel::multiplayer {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The body of a 2xx answer that is blank or JSON: a daemon answering anything else is not taken as
// started.
std::optional<std::string> state_reply(const http::Client& client, std::uint16_t port) {
    auto reply = client.get(daemon_url(port, "state"));
    if (!reply || !reply->ok()) return std::nullopt;
    if (!trim_space(reply->body).empty() && !parse_json(reply->body)) return std::nullopt;
    return std::move(reply->body);
}

// The port in the launch line of the daemon's own run's log: the newest log folder named after its
// process id, so an older run's log never lends its port.
std::optional<std::uint16_t> reported_port(const fs::path& home, int pid) {
    if (auto dir = log_dir_of_pid(terracotta_log_dirs(home), pid))
        if (auto text = files::read_text(dir->log)) return launched_port(*text);
    return std::nullopt;
}

// A daemon taken over from an earlier launcher is sent back to idle when it is busy (or answers
// something that is no state), then reused.
void reuse(std::uint16_t port, const DaemonEnvironment& env, std::string_view state_body) {
    auto doc = parse_json(state_body);
    if (!doc || state_name(*doc) != "waiting") {
        env.log.note("复用的陶瓦守护进程非 waiting 状态，重置到 waiting");
        (void)terracotta_leave_room(port, env.timings);
    }
    env.log.note(fmt::format("探测到已有陶瓦联机守护进程（端口 {}），直接复用", port));
}

enum class Meta { no_answer, not_the_tool, the_tool };

// What the port's "meta" says: the tool answers an object naming its version. A port written in an old
// lock file may be held by another program by now, which is then neither reused nor sent anything more.
Meta ask_meta(const http::Client& client, std::uint16_t port) {
    auto reply = client.get(daemon_url(port, "meta"));
    if (!reply) return Meta::no_answer;
    if (!reply->ok()) return Meta::not_the_tool;
    auto doc = parse_json(reply->body);
    return doc && doc->is_object() && text_member(*doc, "version") != nullptr ? Meta::the_tool : Meta::not_the_tool;
}

// A daemon that an earlier launcher left running, through the lock file: reused when its port answers
// as the tool. Otherwise the lock is a stale one, which the new daemon takes over.
std::optional<std::uint16_t> find_running_daemon(const DaemonEnvironment& env) {
    auto port = read_lock_port(env.home());
    if (!port) return std::nullopt;
    http::Client probe({.total_limit = env.timings.reuse_probe, .use_system_proxy = false});
    const Meta meta = ask_meta(probe, *port);
    if (meta == Meta::not_the_tool) {
        env.log.note(fmt::format("锁文件中的端口 {} 不是陶瓦联机，将重新启动", *port));
        return std::nullopt;
    }
    std::optional<http::Response> state;
    if (meta == Meta::the_tool)
        if (auto reply = probe.get(daemon_url(*port, "state")); reply && reply->ok()) state = std::move(*reply);
    if (!state) {
        env.log.note(fmt::format("锁文件存在但端口 {} 无响应，将重新启动", *port));
        return std::nullopt;
    }
    reuse(*port, env, state->body);
    return port;
}

struct StartedDaemon {
    std::unique_ptr<process::Child> child;  // none: the start found another instance and left it running
    std::uint16_t port = 0;
};

class Starting {
public:
    Starting(std::unique_ptr<process::Child> child, std::optional<fs::path> port_file, const DaemonEnvironment& env)
        : child_(std::move(child)), port_file_(std::move(port_file)), env_(env) {}

    // Every failure from here on ends the child, so no daemon we gave up on keeps running.
    ~Starting() {
        if (!child_) return;
        child_->kill();
        (void)child_->wait();
    }

    Result<StartedDaemon> wait_until_ready() {
        std::optional<std::uint16_t> port;
        for (auto deadline = Clock::now() + env_.timings.port_wait;;) {
            ORVEL_TRY(found, look());
            port = found;
            if (port || found_other_) break;
            if (Clock::now() >= deadline) return fail("陶瓦联机启动超时，请检查网络后重试");
            std::this_thread::sleep_for(env_.timings.start_poll);
        }
        http::Client probe({.total_limit = env_.timings.ready_probe, .use_system_proxy = false});
        for (int attempt = 0; attempt < env_.timings.ready_attempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(env_.timings.start_poll);
            // A port read while the daemon was still writing it is read again.
            ORVEL_TRY(again, look());
            if (again) port = again;
            if (auto body = state_reply(probe, *port)) {
                // The tool may leave only just after writing another instance's port.
                ORVEL_TRY(last, look());
                if (last) port = last;
                if (found_other_) {
                    reuse(*port, env_, *body);
                    return StartedDaemon{nullptr, *port};
                }
                return StartedDaemon{std::move(child_), *port};
            }
        }
        return fail("陶瓦联机启动后无响应，请重试");
    }

private:
    // One look at the starting tool: whether it is still running (a tool that exits at once is reported
    // at once instead of after the whole time limit), and the port it has written to its port file or
    // announced in its own run's log. A tool that exits with status 0 after writing the port file has
    // found another instance holding its lock and named that one's port.
    Result<std::optional<std::uint16_t>> look() {
        if (found_other_) return std::optional<std::uint16_t>(other_port_);
        auto exited = child_->try_wait();
        if (!exited) return fail(fmt::format("启动陶瓦联机失败: {}", exited.error().message));
        // Read after the exit was seen, so a port file written just before it is not missed.
        std::optional<std::uint16_t> from_file = port_file_ ? room_tool::read_port_file(*port_file_) : std::nullopt;
        if (*exited) {
            if (**exited == 0 && from_file) {
                found_other_ = true;
                other_port_ = *from_file;
                child_.reset();
                return from_file;
            }
            return fail(fmt::format("启动陶瓦联机失败: 守护进程已退出（退出码 {}）", **exited));
        }
        if (from_file) return from_file;
        return reported_port(env_.home(), child_->pid());
    }

    std::unique_ptr<process::Child> child_;
    std::optional<fs::path> port_file_;
    const DaemonEnvironment& env_;
    bool found_other_ = false;
    std::uint16_t other_port_ = 0;
};

Result<StartedDaemon> start_daemon(const fs::path& executable, const DaemonEnvironment& env) {
    const room_tool::Launch launch = room_tool::launch(executable, env.private_dir);
    if (launch.port_file) {
        // An earlier run's answer must never be taken for this one's.
        std::error_code ec;
        fs::remove(*launch.port_file, ec);
        fs::remove(fs::path(*launch.port_file) += ".tmp", ec);
    }
    // Its output is discarded: the port comes from the port file or the tool's own log. In a session
    // of its own, away from the launcher's terminal, it outlives the launcher and its signals.
    process::SpawnOptions options{.extra_env = launch.env, .new_session = true, .discard_output = true, .null_stdin = true};
    auto child = process::spawn(launch.argv, options);
    if (!child) return fail(fmt::format("启动陶瓦联机失败: {}", child.error().message));
    Starting starting(std::move(*child), launch.port_file, env);
    return starting.wait_until_ready();
}

// Records a daemon found running: an own daemon that has exited is dropped, so that stop ends the
// reused one instead of only forgetting it.
Result<void> record_reused(DaemonSlot& slot, std::uint16_t port) {
    return slot.with([&](TerracottaProcess& p) -> Result<void> {
        if (p.child && p.child->try_wait().value_or(std::nullopt)) p.child.reset();
        p.port = port;
        return {};
    });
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

    ORVEL_TRY(executable, terracotta_ensure_binary(env.game_dir, env.release, env.endpoints, env.timings, env.log));
    ORVEL_CHECK(room_tool::ensure_private_dir(env.private_dir));

    if (auto found = find_running_daemon(env)) {
        ORVEL_CHECK(record_reused(slot, *found));
        return std::uint32_t{*found};
    }

    ORVEL_TRY(started, start_daemon(executable, env));
    const std::uint32_t port = started.port;
    if (!started.child) {
        ORVEL_CHECK(record_reused(slot, started.port));
        return port;
    }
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
    env.log.note(fmt::format("陶瓦联机已启动，端口 {}", port));
    return port;
}

}  // namespace orvel::multiplayer
