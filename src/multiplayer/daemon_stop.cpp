#include <fmt/format.h>

#include "download/download_log.h"
#include "multiplayer/daemon_api.h"
#include "multiplayer/daemon_lifecycle.h"
#include "multiplayer/tool_install.h"
#include "platform/fs.h"
#include "platform/process_identity.h"

namespace orvel::multiplayer {

namespace {

// A hung tool that was ended has left the network process of its room running, its own child, which
// nobody could reach any more: those children (read from the system before the tool was ended, and
// only those) are ended after it.
void end_left_behind(const std::vector<process::HeldProcess>& children, const DaemonEnvironment& env) {
    for (const auto& child : children) {
        (void)process::end_held(child, env.timings.stop_grace);
        env.log.note(fmt::format("已终止陶瓦联机守护进程留下的子进程 PID {}", child.pid()));
    }
}

// A daemon found through the lock file is known by its port only: its process id is the end of the
// name of the log folder whose log names that port. A folder of an older run on the same port, or an id
// now used by another program, is passed over. `hung`: the daemon did not answer its leave.
void end_reused_daemon(std::uint32_t port, bool hung, const DaemonEnvironment& env) {
    const auto executable = tool_executable(env.game_dir);
    for (const auto& dir : terracotta_log_dirs(env.home())) {
        auto text = files::read_text(dir.log);
        if (!text || !mentions_port(*text, port)) continue;
        auto pid = pid_of_log_dir(dir.name);
        if (!pid) continue;
        const auto children = hung ? process::children_of(*pid) : std::vector<process::HeldProcess>{};
        if (process::end_if_ours(*pid, executable, env.timings.stop_grace) == process::EndOutcome::not_ours) continue;
        env.log.note(fmt::format("已终止复用的陶瓦联机守护进程 PID {}", *pid));
        end_left_behind(children, env);
        return;
    }
}

// The port of the daemon the stop is about to end, when that daemon can be asked to leave its room:
// the own child while it runs, or a daemon that was found running. An own child that has exited
// leaves nobody of ours on its port; 0 then, and for an empty slot.
Result<std::uint32_t> port_to_leave(DaemonSlot& slot) {
    return slot.with([](TerracottaProcess& p) -> Result<std::uint32_t> {
        if (!p.child) return p.port;
        auto exited = p.child->try_wait();
        return exited && !*exited ? p.port : 0;
    });
}

}  // namespace

Result<void> terracotta_stop(DaemonSlot& slot, const DaemonEnvironment& env) {
    // The tool ends the network process of its room only when it leaves the room; a signal makes it
    // exit without doing so, and that process would stay in the virtual network with its port
    // forwards. Asked outside the slot's lock, which is never held across a request. A tool that does
    // not answer in time is hung: its children are ended after it.
    ORVEL_TRY(leave, port_to_leave(slot));
    const bool hung = leave != 0 && !terracotta_leave_room(leave, env.timings);
    return slot.with([&](TerracottaProcess& p) -> Result<void> {
        auto child = std::move(p.child);
        const std::uint32_t port = p.port;
        p = TerracottaProcess{};
        // Asked to stop first, so it can close its connections; killed when it does not within the
        // grace time (waiting for it reaps it either way).
        bool child_runs = false;
        if (child) {
            auto exited = child->try_wait();
            child_runs = exited && !*exited;
        }
        if (child_runs) {
            const auto children = hung ? process::children_of(child->pid()) : std::vector<process::HeldProcess>{};
            child->terminate();
            (void)child->wait_for(env.timings.stop_grace);
            end_left_behind(children, env);
        } else if (port != 0) {
            // No child of ours runs on the port (a reused daemon, or a start that turned out to have
            // reached one that was running already and left at once): the daemon that does is ended.
            end_reused_daemon(port, hung, env);
        }
        return {};
    });
}

Result<void> check_page_port(DaemonSlot& slot, std::uint64_t port) {
    return slot.with([&](TerracottaProcess& p) -> Result<void> {
        if (p.port == 0 || p.port != port) return fail(fmt::format("陶瓦联机未在端口 {} 运行，请先启动联机", port));
        return {};
    });
}

}  // namespace orvel::multiplayer
