#pragma once
// Starting, reusing and stopping the room daemon. A started daemon runs in a session of its own so it
// outlives the launcher; a later start finds it again through the lock file in its own folder.
#include <cstdint>
#include <filesystem>

#include "download/download_log.h"
#include "multiplayer/daemon_files.h"
#include "multiplayer/daemon_slot.h"
#include "multiplayer/tool_release.h"
#include "platform/endpoints.h"
#include "platform/room_tool.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::multiplayer {

struct DaemonEnvironment {
    std::filesystem::path game_dir;  // holds the tool folder
    ToolRelease release;
    const RoomsEndpoints& endpoints;
    const RoomsTimings& timings;
    download::DownloadLog& log;
    // The launcher's private folder that the tool is started with (its temporary folder on Linux).
    std::filesystem::path private_dir;
    // The daemon's own folder there (lock file, run logs).
    std::filesystem::path home() const { return room_tool::files_dir(private_dir); }
};

// The daemon's port: the recorded child's while it runs; else, once the executable is in place and
// checked, a running daemon's found through the lock file (its port must answer "meta" as the tool:
// a program holding a stale lock's port is passed over); else a new daemon's, once it has reported
// its port (in its port file, or in its own run's log) and answers. A started tool that writes the port
// of another instance holding its lock and exits leaves that instance reused. A new daemon that exits
// otherwise, never reports a port or never answers is ended before the failure is answered.
Result<std::uint32_t> terracotta_start(DaemonSlot& slot, const DaemonEnvironment& env);

// Stops the recorded daemon and empties the slot. A daemon that runs (the own child, or one found
// running) is first sent "state/ide", so that it leaves its room and ends the room's network process,
// which outlives the tool's own end. Then the own child is asked to stop and killed if it does not; a
// reused daemon (or, when the own child has already exited, whatever daemon serves the port) is
// found by its port in the logs and ended the same way, but only when it is a process of this user
// running the tool's executable. Fails only for an unusable slot.
Result<void> terracotta_stop(DaemonSlot& slot, const DaemonEnvironment& env);

// Whether the page's port is the daemon's that this process started or found; the message otherwise.
Result<void> check_page_port(DaemonSlot& slot, std::uint64_t port);

}  // namespace orvel::multiplayer
