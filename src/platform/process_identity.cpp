#include "platform/process_identity.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvel::process {

namespace {

namespace fs = std::filesystem;

// A process handle (pidfd): it keeps naming the same process even after its id is freed.
class PidHandle {
public:
    explicit PidHandle(int pid) {
#ifdef SYS_pidfd_open
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
        pid_ = pid;
    }
    ~PidHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    PidHandle(const PidHandle&) = delete;
    PidHandle& operator=(const PidHandle&) = delete;

    bool signal(int sig) const {
#ifdef SYS_pidfd_send_signal
        if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0) == 0;
#endif
        return ::kill(pid_, sig) == 0;
    }

    // Waits until the process has ended, at most `limit`; true when it has.
    bool wait_gone(std::chrono::milliseconds limit) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        if (fd_ >= 0) {
            for (;;) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p{fd_, POLLIN, 0};
                int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
                if (r > 0) return true;
                if (r == 0) return false;
                if (errno != EINTR) break;
            }
        }
        // Without a handle: look at the id every few milliseconds (a zombie counts as gone).
        for (;;) {
            if (!alive()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    bool alive() const {
        if (::kill(pid_, 0) != 0 && errno == ESRCH) return false;
        std::string stat;
        if (FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r")) {
            char buffer[512];
            std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
            std::fclose(f);
            stat.assign(buffer, n);
        }
        // The state follows the parenthesised command name.
        auto close = stat.rfind(')');
        return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
    }

    int fd_ = -1;
    int pid_ = 0;
};

// The same file, whatever the links on the way: /proc shows the program as the system resolved it.
bool same_program(const fs::path& running, const fs::path& expected) {
    std::error_code ec;
    fs::path want = fs::weakly_canonical(expected, ec);
    if (ec) want = expected;
    if (running == want) return true;
    // A program file that was replaced (renamed over) while the process ran is shown with this mark.
    static constexpr std::string_view DELETED = " (deleted)";
    const std::string text = running.string();
    return text.size() > DELETED.size() && text.ends_with(DELETED) &&
           fs::path(text.substr(0, text.size() - DELETED.size())) == want;
}

}  // namespace

std::optional<ProcessIdentity> identify(int pid) {
    if (pid <= 0) return std::nullopt;
    const std::string base = "/proc/" + std::to_string(pid);
    struct stat info{};
    if (::stat(base.c_str(), &info) != 0) return std::nullopt;
    std::error_code ec;
    fs::path exe = fs::read_symlink(base + "/exe", ec);
    if (ec) return std::nullopt;
    return ProcessIdentity{static_cast<unsigned>(info.st_uid), exe};
}

EndOutcome end_if_ours(int pid, const fs::path& executable, std::chrono::milliseconds grace) {
    if (pid <= 1) return EndOutcome::not_ours;
    PidHandle handle(pid);
    // Checked after the handle is taken: the handle then names the process that was checked.
    auto identity = identify(pid);
    if (!identity || identity->uid != static_cast<unsigned>(::geteuid()) || !same_program(identity->executable, executable))
        return EndOutcome::not_ours;
    if (!handle.signal(SIGTERM)) return EndOutcome::not_ours;
    if (handle.wait_gone(grace)) return EndOutcome::ended;
    handle.signal(SIGKILL);
    handle.wait_gone(grace);
    return EndOutcome::killed;
}

}  // namespace orvel::process
