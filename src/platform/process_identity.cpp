#include "platform/process_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The parent's id and the owner of a process, from /proc; none when it is gone or has ended (a zombie).
struct Parentage {
    int parent = 0;
    unsigned uid = 0;
};
std::optional<Parentage> parentage(int pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    FILE* f = std::fopen((base + "/stat").c_str(), "r");
    if (f == nullptr) return std::nullopt;
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, the last ')' ends it.
    const std::string_view stat(buffer, n);
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || close + 4 >= stat.size() || stat[close + 2] == 'Z') return std::nullopt;
    int parent = 0;
    if (std::sscanf(std::string(stat.substr(close + 4)).c_str(), "%d", &parent) != 1) return std::nullopt;
    struct stat info{};
    if (::stat(base.c_str(), &info) != 0) return std::nullopt;
    return Parentage{parent, static_cast<unsigned>(info.st_uid)};
}

}  // namespace

HeldProcess::HeldProcess(int pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
}

HeldProcess::~HeldProcess() {
    if (fd_ >= 0) ::close(fd_);
}

HeldProcess::HeldProcess(HeldProcess&& other) noexcept : fd_(other.fd_), pid_(other.pid_) { other.fd_ = -1; }

bool HeldProcess::signal(int sig) const {
#ifdef SYS_pidfd_send_signal
    if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0) == 0;
#endif
    return ::kill(pid_, sig) == 0;
}

bool HeldProcess::wait_gone(std::chrono::milliseconds limit) const {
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

bool HeldProcess::alive() const {
    if (::kill(pid_, 0) != 0 && errno == ESRCH) return false;
    return parentage(pid_).has_value();
}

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
    HeldProcess handle(pid);
    // Checked after the handle is taken: the handle then names the process that was checked.
    auto identity = identify(pid);
    if (!identity || identity->uid != static_cast<unsigned>(::geteuid()) || !same_program(identity->executable, executable))
        return EndOutcome::not_ours;
    return end_held(handle, grace);
}

EndOutcome end_held(const HeldProcess& process, std::chrono::milliseconds grace) {
    if (!process.signal(SIGTERM)) return EndOutcome::not_ours;
    if (process.wait_gone(grace)) return EndOutcome::ended;
    process.signal(SIGKILL);
    process.wait_gone(grace);
    return EndOutcome::killed;
}

std::vector<HeldProcess> children_of(int pid) {
    std::vector<HeldProcess> children;
    if (pid <= 1) return children;
    const auto me = static_cast<unsigned>(::geteuid());
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int candidate = std::atoi(name.c_str());
        auto seen = parentage(candidate);
        if (!seen || seen->parent != pid || seen->uid != me) continue;
        HeldProcess held(candidate);
        // Looked at again once held: the handle then names the child that was seen.
        auto again = parentage(candidate);
        if (again && again->parent == pid && again->uid == me) children.push_back(std::move(held));
    }
    return children;
}

}  // namespace orvel::process
