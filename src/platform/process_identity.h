#pragma once
// Processes that are not our children, known only by a process id read from a file: what the system
// says about them, and ending one only when it is really the process meant.
#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace orvel::process {

struct ProcessIdentity {
    unsigned uid = 0;                    // the owner
    std::filesystem::path executable;    // the program it runs, as the system names it
};

// None when no such process exists or the system will not say.
std::optional<ProcessIdentity> identify(int pid);

enum class EndOutcome {
    not_ours,  // not above 1, gone, another user's, or running another program: left alone
    ended,     // it stopped when asked
    killed,    // it did not stop within the grace time and was killed
};

// Ends the process only when its id is above 1, it belongs to this user and it runs `executable`
// (compared after resolving links; a program file replaced since it started still counts). It is asked
// to stop first (SIGTERM) and killed (SIGKILL) when it has not gone after `grace`. From the check on
// the process is held by a handle of its own where the system offers one, so an id that is freed and
// reused meanwhile is never signalled.
EndOutcome end_if_ours(int pid, const std::filesystem::path& executable, std::chrono::milliseconds grace);

}  // namespace orvel::process
