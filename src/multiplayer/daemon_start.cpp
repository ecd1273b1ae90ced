#include <chrono>
#include <cstdlib>
#include <cstring>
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

// A folder only this user can enter (mkdtemp makes it 0700), for the file the new daemon writes its
// port into: nobody else can plant a port there or read it first.
Result<fs::path> make_private_folder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "orvel-terracotta-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail(std::strerror(errno));
    return fs::path(pattern);
}

void remove_folder(const fs::path& folder) {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}

// A 2xx answer whose body is blank or JSON: a daemon answering anything else is not taken as started.
bool answers_state(const http::Client& client, std::uint16_t port) {
    auto reply = client.get(daemon_url(port, "state"));
    if (!reply || !reply->ok()) return false;
    return trim_space(reply->body).empty() || parse_json(reply->body).has_value();
}

// The port as the daemon reports it: its port file first, else the launch line of its own run's log
// (the folder named after its process id).
std::optional<std::uint16_t> reported_port(const fs::path& port_file, const fs::path& home, int pid) {
    if (auto text = files::read_text(port_file))
        if (auto port = parse_port_report(*text)) return port;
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
    fs::path folder;
};

class Starting {
public:
    Starting(std::unique_ptr<process::Child> child, fs::path folder, const RoomsTimings& timings)
        : child_(std::move(child)), folder_(std::move(folder)), timings_(timings) {}

    // Every failure from here on ends the child and removes its folder, so the next start begins clean.
    ~Starting() {
        if (!child_) return;
        child_->kill();
        (void)child_->wait();
        remove_folder(folder_);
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
        const fs::path port_file = folder_ / "port";
        const int pid = child_->pid();
        std::optional<std::uint16_t> port;
        for (auto deadline = Clock::now() + timings_.port_wait;;) {
            ORVEL_CHECK(still_running());
            port = reported_port(port_file, home, pid);
            if (port) break;
            if (Clock::now() >= deadline) return fail("陶瓦联机启动超时，请检查网络后重试");
            std::this_thread::sleep_for(timings_.start_poll);
        }
        http::Client probe({.total_limit = timings_.ready_probe, .use_system_proxy = false});
        for (auto deadline = Clock::now() + timings_.ready_wait;;) {
            ORVEL_CHECK(still_running());
            if (answers_state(probe, *port)) return StartedDaemon{std::move(child_), *port, folder_};
            if (Clock::now() >= deadline) return fail("陶瓦联机启动后无响应，请重试");
            std::this_thread::sleep_for(timings_.start_poll);
            // A port read while the daemon was still writing it is read again.
            if (auto again = reported_port(port_file, home, pid)) port = again;
        }
    }

private:
    std::unique_ptr<process::Child> child_;
    fs::path folder_;
    const RoomsTimings& timings_;
};

Result<StartedDaemon> start_daemon(const fs::path& executable, const DaemonEnvironment& env) {
    auto folder = make_private_folder();
    if (!folder) return fail(fmt::format("启动陶瓦联机失败: {}", folder.error().message));
    // The tool's own integration mode: it writes its port into the file named after the option. Its
    // output is of no use to us; in a session of its own it outlives the launcher and its signals.
    process::SpawnOptions options{.new_session = true, .discard_output = true, .null_stdin = true};
    auto child = process::spawn({executable.string(), env.release.port_file_flag, (*folder / "port").string()}, options);
    if (!child) {
        remove_folder(*folder);
        return fail(fmt::format("启动陶瓦联机失败: {}", child.error().message));
    }
    Starting starting(std::move(*child), *folder, env.timings);
    return starting.wait_until_ready(env.home);
}

}  // namespace

std::optional<std::uint16_t> parse_port_report(std::string_view text) {
    auto doc = parse_json(trim_space(text));
    if (!doc) return std::nullopt;
    const Json* value = &*doc;
    if (doc->is_object()) {
        auto it = doc->find("port");
        if (it == doc->end()) return std::nullopt;
        value = &*it;
    }
    if (!value->is_number_integer()) return std::nullopt;
    auto port = value->get<std::int64_t>();
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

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
            if (p.child && p.child->try_wait().value_or(std::nullopt)) {
                p.child.reset();
                remove_folder(p.port_folder);
                p.port_folder.clear();
            }
            p.port = *found;
            return {};
        }));
        return std::uint32_t{*found};
    }

    ORVEL_TRY(started, start_daemon(executable, env));
    const std::uint32_t port = started.port;
    auto recorded = slot.with([&](TerracottaProcess& p) -> Result<void> {
        // A child recorded earlier is let go without being killed; only our handle on it closes.
        if (p.port_folder != started.folder) remove_folder(p.port_folder);
        p.child = std::move(started.child);
        p.port = port;
        p.port_folder = started.folder;
        return {};
    });
    if (!recorded) {
        // Nothing could stop a daemon the slot does not hold.
        started.child->kill();
        (void)started.child->wait();
        remove_folder(started.folder);
        return tl::unexpected(recorded.error());
    }
    install::dl_log(fmt::format("陶瓦联机已启动，端口 {}", port));
    return port;
}

}  // namespace orvel::multiplayer
