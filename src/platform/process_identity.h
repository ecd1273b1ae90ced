#pragma once
// Processes that are not our children, known only by a process id read from a file: what the system
// says about them, and ending one only when it is really the process meant.
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/result.h"

namespace orvel::process {

struct ProcessIdentity {
    unsigned uid = 0;                    // the owner
    std::filesystem::path executable;    // the program it runs, as the system names it
};

// None when no such process exists or the system will not say.
std::optional<ProcessIdentity> identify(int pid);

// A process held by a handle of its own where the system offers one (a pidfd): it keeps naming the
// process it was taken for even after that one's id is freed and reused, so a signal never reaches
// another program.
class HeldProcess {
public:
    explicit HeldProcess(int pid);
    ~HeldProcess();
    HeldProcess(HeldProcess&& other) noexcept;
    HeldProcess& operator=(HeldProcess&&) = delete;
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    int pid() const { return pid_; }
    bool signal(int sig) const;
    // Waits until the process has ended, at most `limit`; true when it has (a zombie has ended).
    bool wait_gone(std::chrono::milliseconds limit) const;

private:
    bool alive() const;

    int fd_ = -1;
    int pid_ = 0;
};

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

// The processes of this user whose parent is `pid`, as the system lists them now, each held (its
// parent checked again once it is held, so one that was reparented or whose id went to another
// program meanwhile is left out). Read before the parent is ended: once it is, its children belong
// to another parent and can no longer be told from any other process.
std::vector<HeldProcess> children_of(int pid);

// Asks a held process to stop (SIGTERM) and kills it (SIGKILL) when it has not gone after `grace`.
EndOutcome end_held(const HeldProcess& process, std::chrono::milliseconds grace);

}  // namespace orvel::process
