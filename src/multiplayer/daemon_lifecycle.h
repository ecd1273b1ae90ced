#pragma once
// Starting, reusing and stopping the room daemon. A started daemon runs in a session of its own so it
// outlives the launcher; a later start finds it again through the lock file in its home folder.
#include <cstdint>
#include <filesystem>

#include "multiplayer/daemon_files.h"
#include "multiplayer/daemon_slot.h"
#include "multiplayer/tool_release.h"
#include "platform/endpoints.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::multiplayer {

struct DaemonEnvironment {
    std::filesystem::path game_dir;  // holds the tool folder
    ToolRelease release;
    const RoomsEndpoints& endpoints;
    const RoomsTimings& timings;
    std::filesystem::path home = daemon_home();  // the daemon's own folder (lock file, logs)
};

// The daemon's port: the recorded child's while it runs; else, once the executable is in place and
// checked, a running daemon's found through the lock file; else a new daemon's, once it has reported
// its port in its own run's log and answers. A new daemon that exits, never reports a port or never
// answers is ended before the failure is answered.
Result<std::uint32_t> terracotta_start(DaemonSlot& slot, const DaemonEnvironment& env);

// Stops the recorded daemon and empties the slot: the own child is asked to stop and killed if it does
// not; a reused daemon is found by its port in the logs and ended the same way, but only when it is a
// process of this user running the tool's executable. Fails only for an unusable slot.
Result<void> terracotta_stop(DaemonSlot& slot, const DaemonEnvironment& env);

// Whether the page's port is the daemon's that this process started or found; the message otherwise.
Result<void> check_page_port(DaemonSlot& slot, std::uint64_t port);

}  // namespace orvel::multiplayer
