/*
 * Starts programs without a shell, collects their output, and waits for or signals them. spawn
 * prepares everything in the parent, forks, lets exec_child set up the streams and exec, and
 * learns over a pipe whether that worked before it hands out a PosixChild. Background readers
 * append piped output to a Shared block that they and the child object own together. PosixChild
 * first notices an exit and then reaps under reap_mutex_, which also guards the stored result. run
 * joins these steps into one captured call with a time limit.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime.h"

extern char** environ;

namespace orvel::process {

namespace {

std::string system_text(int error) { return std::strerror(error); }

// A normal exit keeps its code; death by a signal gives 128 plus its number, as shells do, so
// SIGKILL (9) reads as 137. A program may also exit with 137 by itself, and exit_signal tells the
// two apart.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

bool is_executable_file(const std::string& path) {
    struct stat info{};
    // access alone would accept a folder too, whose execute bit means that it may be entered, so a
    // regular file is required. stat follows symbolic links, so a link to a program passes.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program to execute: argv[0] itself when it holds a '/', else the first executable match on PATH
// (the child's PATH when the caller sets one).
Result<std::string> resolve_program(const std::string& name, const SpawnOptions& options) {
    if (name.empty()) return fail(system_text(ENOENT));
    // Not checked here: a wrong path comes back as the error of execve. That call runs after
    // chdir, so a relative path such as "./tool" counts from working_dir when one is set.
    if (name.find('/') != std::string::npos) return name;
    std::string search;
    if (auto it = options.extra_env.find("PATH"); it != options.extra_env.end()) {
        search = it->second;
    } else if (const char* path = std::getenv("PATH")) {
        search = path;
    } else {
        search = "/usr/local/bin:/usr/bin:/bin";
    }
    std::size_t start = 0;
    for (;;) {
        auto end = search.find(':', start);
        std::string folder = search.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fail(system_text(ENOENT));
}

// Entries of our own environment that `extra` also names are left out, so the child does not see
// two values for one of those keys.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        // Without an '=' the whole entry counts as the key, since substr with npos takes
        // everything.
        std::string key(text.substr(0, eq));
        if (!extra.contains(key)) out.emplace_back(text);
    }
    for (const auto& [key, value] : extra) out.push_back(key + "=" + value);
    return out;
}

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    // Called by number, which needs no wrapper in the C library. A result of -1 sends
    // exited_within to its polling loop.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Shared by the Child and its output reader, which may outlive it.
struct Shared {
    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::string output;
    std::string error_output;
    // Raised by start_reader before its task is queued and lowered at the end of the pipe. It
    // stays zero when no output is captured, so finish_output then returns at once.
    int readers_running = 0;
};

class PosixChild final : public Child {
public:
    PosixChild(pid_t pid, std::shared_ptr<Shared> shared) : pid_(pid), shared_(std::move(shared)) {}

    // Dropping the object does not stop the program, which runs on until it ends by itself.
    ~PosixChild() override {
        // A child nobody waits for would stay a zombie until we exit: reap it in the background.
        std::lock_guard lock(reap_mutex_);
        if (reaped_) return;
        // Copied because the task runs on after this object is gone.
        pid_t pid = pid_;
        runtime::spawn_blocking([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
    }

    int pid() const override { return pid_; }

    Result<int> wait() override {
        // Wait without reaping, then reap under the lock: kill() never signals a pid already released
        // (and possibly reused) by the system.
        siginfo_t info{};
        while (true) {
            {
                std::lock_guard lock(reap_mutex_);
                if (reaped_) break;
            }
            // No lock is held while this blocks; otherwise kill and terminate from another thread
            // would wait for the very exit they are meant to bring about.
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) {
                reap();
                break;
            }
            if (errno == EINTR) continue;
            int error = errno;
            std::lock_guard lock(reap_mutex_);
            // Another thread may have reaped the child between the check above and waitid, which
            // then fails with ECHILD. The stored exit code is the answer in that case, not an
            // error.
            if (reaped_) break;
            return fail(system_text(error));
        }
        finish_output();
        std::lock_guard lock(reap_mutex_);
        return exit_code_;
    }

    // On a timeout the child is killed and then waited for, so it leaves no zombie. The limit
    // covers the program's run and not the whole call, since finish_output can add up to five
    // seconds. Only the child itself is signalled; processes it started are not.
    Result<int> wait_for(std::chrono::milliseconds limit) override {
        if (!exited_within(limit)) {
            kill();
            (void)wait();
            return fail("超时");
        }
        return wait();
    }

    std::string output() const override {
        // May be called while the child runs and gives a copy of what has arrived so far.
        std::lock_guard lock(shared_->mutex);
        return shared_->output;
    }

    std::string error_output() const override {
        std::lock_guard lock(shared_->mutex);
        return shared_->error_output;
    }

    // None before wait or try_wait has reaped the child, and none after a normal exit.
    std::optional<int> exit_signal() const override {
        std::lock_guard lock(reap_mutex_);
        return exit_signal_;
    }

    void kill() override {
        std::lock_guard lock(reap_mutex_);
        if (!reaped_) ::kill(pid_, SIGKILL);
    }

    void terminate() override {
        std::lock_guard lock(reap_mutex_);
        if (!reaped_) ::kill(pid_, SIGTERM);
    }

    Result<std::optional<int>> try_wait() override {
        {
            std::lock_guard lock(reap_mutex_);
            if (reaped_) return std::optional<int>(exit_code_);
        }
        siginfo_t info{};
        // With WNOHANG, waitid returns 0 for a child that still runs too, and si_pid is then zero.
        // That field alone tells the two cases apart, so it must start at zero.
        info.si_pid = 0;
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            int error = errno;
            std::lock_guard lock(reap_mutex_);
            if (reaped_) return std::optional<int>(exit_code_);
            return fail(system_text(error));
        }
        if (info.si_pid == 0) return std::optional<int>();
        reap();
        // A running child is answered at once above, but a call that finds a fresh exit can block
        // here for up to five seconds.
        finish_output();
        std::lock_guard lock(reap_mutex_);
        return std::optional<int>(exit_code_);
    }

private:
    // Call this only after waitid has seen the exit; otherwise waitpid would block with
    // reap_mutex_ held and shut out kill and terminate. When two threads get here, the second
    // returns at the reaped_ check.
    void reap() {
        std::lock_guard lock(reap_mutex_);
        if (reaped_) return;
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, 0);
        } while (got < 0 && errno == EINTR);
        reaped_ = true;
        // If waitpid failed, status says nothing, so the code is -1. reaped_ is set all the same,
        // which ends further signals to this pid.
        exit_code_ = got == pid_ ? exit_code_of(status) : -1;
        if (got == pid_ && WIFSIGNALED(status)) exit_signal_ = WTERMSIG(status);
    }

    // Says only whether the child has ended, and leaves the reaping to wait.
    bool exited_within(std::chrono::milliseconds limit) {
        {
            std::lock_guard lock(reap_mutex_);
            if (reaped_) return true;
        }
        // A pidfd turns readable when its process exits, so poll can sleep until the exit or the
        // deadline without waking in between.
        int fd = pidfd_open(pid_);
        if (fd >= 0) {
            auto deadline = std::chrono::steady_clock::now() + limit;
            bool done = false;
            for (;;) {
                // Rounded up and checked again after the poll: a wait that times out ends at or after
                // its deadline, never a fraction of a millisecond before it, so a caller that compares
                // the clock with its own deadline reads the timeout as one.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p{fd, POLLIN, 0};
                // A negative timeout would make poll wait without end, hence the lower bound of 0.
                // A limit longer than INT_MAX milliseconds is cut and goes round the loop again
                // until the deadline.
                int r = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX)));
                if (r > 0) {
                    done = true;
                    break;
                }
                if (r < 0 && errno != EINTR) break;
                if (std::chrono::steady_clock::now() >= deadline) break;
            }
            ::close(fd);
            return done;
        }
        // Kernels without pidfd: look at the child every few milliseconds.
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            siginfo_t info{};
            info.si_pid = 0;
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
                return true;
            // Tested after the look at the child, so even a limit of zero checks once.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            ::usleep(10'000);
        }
    }

    // Output written by the child just before it exited is still in the pipe: let the reader drain it.
    // A grandchild that inherited the pipe may keep it open, so the wait is bounded.
    void finish_output() {
        std::unique_lock lock(shared_->mutex);
        // wait_for gives the mutex up while it sleeps, which lets the readers append their last
        // bytes and lower the count.
        shared_->changed.wait_for(lock, std::chrono::seconds(5), [this] { return shared_->readers_running == 0; });
    }

    pid_t pid_;
    std::shared_ptr<Shared> shared_;
    mutable std::mutex reap_mutex_;  // guards reaped_, exit_code_ and exit_signal_
    // Until this is true, exit_code_ holds only its initial -1.
    bool reaped_ = false;
    int exit_code_ = -1;
    std::optional<int> exit_signal_;
};

// Takes over `fd`, reads it to its end on a background task and closes it. `into` picks the field
// that receives the bytes, output or error_output.
void start_reader(int fd, const std::shared_ptr<Shared>& shared, std::string Shared::*into) {
    {
        std::lock_guard lock(shared->mutex);
        // Counted before the task is queued: counted inside it, a quick wait could see zero
        // readers and return before any output was read.
        shared->readers_running++;
    }
    runtime::spawn_blocking([fd, shared, into] {
        char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Zero means that no process holds the write end any more; a read error ends the task
            // in the same way.
            if (n <= 0) break;
            // Locked for the append alone, so output() is not held up while read waits for the
            // program.
            std::lock_guard lock(shared->mutex);
            ((*shared).*into).append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        std::lock_guard lock(shared->mutex);
        shared->readers_running--;
        shared->changed.notify_all();
    });
}

// Up to two descriptors, closed at the end of the scope; -1 marks an empty place. The early
// returns of spawn rely on this to close what they have opened, and release hands a descriptor to
// a new owner.
struct Fds {
    int values[2] = {-1, -1};
    ~Fds() { close_all(); }
    void close_all() {
        for (int& fd : values)
            if (fd >= 0) ::close(fd), fd = -1;
    }
    void close_write() {
        if (values[1] >= 0) ::close(release(1));
    }
    int release(int i) {
        int fd = values[i];
        values[i] = -1;
        return fd;
    }
};

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp, const char* working_dir,
                             bool new_session, int in_fd, int out_fd, int err_fd, int error_fd) {
    // Sends errno to the parent as raw bytes. _exit then skips the exit handlers and stdio buffers
    // that fork copied from the parent.
    auto report = [error_fd](int error) {
        ssize_t ignored = ::write(error_fd, &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    };
    // The signal mask and ignored signals survive exec, so without this reset the program would
    // start with those of our thread. Despite its name, the set is empty and blocks no signal.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (new_session && ::setsid() < 0) report(errno);
    // A descriptor of -1 leaves that stream shared with ours. The copy dup2 makes does not carry
    // close-on-exec, so it survives exec while the original closes.
    if (in_fd >= 0 && ::dup2(in_fd, STDIN_FILENO) < 0) report(errno);
    if (out_fd >= 0 && ::dup2(out_fd, STDOUT_FILENO) < 0) report(errno);
    if (err_fd >= 0 && ::dup2(err_fd, STDERR_FILENO) < 0) report(errno);
    // The parent has already opened stdout_file, so a relative path there counts from the parent's
    // folder and not from this one.
    if (working_dir != nullptr && ::chdir(working_dir) != 0) report(errno);
    // Descriptors opened elsewhere in the process without close-on-exec must not leak into the child.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program, argv, envp);
    // Reached only when execve failed, since on success it does not return.
    report(errno);
    ::_exit(127);
}

}  // namespace

Result<std::unique_ptr<Child>> spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return fail(system_text(EINVAL));
    ORVEL_TRY(program, resolve_program(argv[0], options));

    // Everything the child needs is built before fork: after it, a thread of ours may hold the heap lock.
    std::vector<char*> child_argv;
    for (const auto& arg : argv) child_argv.push_back(const_cast<char*>(arg.c_str()));
    child_argv.push_back(nullptr);
    auto environment = child_environment(options.extra_env);
    std::vector<char*> child_envp;
    // These pointers lead into `environment`, which must not change or go away before the fork.
    for (auto& entry : environment) child_envp.push_back(entry.data());
    child_envp.push_back(nullptr);
    std::string working_dir = options.working_dir.string();

    const bool to_file = options.stdout_file.has_value();
    // A file wins over capture, and capture over discard. With none of them set, out_fd stays -1
    // and the child writes to our own stdout.
    const bool capture = !to_file && options.capture_output;
    const bool separate = capture && options.separate_error_output;
    const bool discard = !to_file && !capture && options.discard_output;

    Fds null_dev;
    if (capture || discard || options.null_stdin) {
        // Opened for reading and writing because one descriptor serves as empty input and as the
        // sink for discarded output.
        null_dev.values[0] = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null_dev.values[0] < 0) return fail(system_text(errno));
    }
    // Capturing also empties stdin, so a captured program cannot sit waiting for typed input.
    int in_fd = capture || options.null_stdin ? null_dev.values[0] : -1;

    Fds out;  // [0] our read end (capture), [1] what the child writes to
    Fds err;  // the same for a separate stderr
    if (to_file) {
        // O_APPEND keeps what the file already holds and puts each write at its end.
        out.values[1] = ::open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out.values[1] < 0) return fail(system_text(errno));
    } else if (capture) {
        if (::pipe2(out.values, O_CLOEXEC) != 0) return fail(system_text(errno));
        if (separate && ::pipe2(err.values, O_CLOEXEC) != 0) return fail(system_text(errno));
    }
    int out_fd = discard ? null_dev.values[0] : out.values[1];
    // Unless it is separate, stderr shares stdout's target, so both land there in the order they
    // were written.
    int err_fd = separate ? err.values[1] : out_fd;

    // The exec error travels back through a close-on-exec pipe: a successful exec closes it empty.
    Fds status;
    if (::pipe2(status.values, O_CLOEXEC) != 0) return fail(system_text(errno));

    pid_t pid = ::fork();
    if (pid < 0) return fail(system_text(errno));
    if (pid == 0) {
        exec_child(program.c_str(), child_argv.data(), child_envp.data(),
                   working_dir.empty() ? nullptr : working_dir.c_str(), options.new_session, in_fd, out_fd, err_fd,
                   status.values[1]);
    }

    ::close(status.release(1));
    // Our copies of the write ends have to go: while one is open, the readers would not see the
    // end of the pipe after the child exits.
    out.close_write();
    err.close_write();
    null_dev.close_all();
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(status.values[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    // A whole int is the errno the child reported; an empty read means that exec took place. The
    // failed child is reaped here because no PosixChild will exist to do it.
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return fail(system_text(exec_error));
    }

    auto shared = std::make_shared<Shared>();
    // Released to the reader, since Fds would otherwise close the descriptor when spawn returns.
    if (out.values[0] >= 0) start_reader(out.release(0), shared, &Shared::output);
    if (err.values[0] >= 0) start_reader(err.release(0), shared, &Shared::error_output);
    return std::unique_ptr<Child>(std::make_unique<PosixChild>(pid, std::move(shared)));
}

Result<RunResult> run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const SpawnOptions& options) {
    SpawnOptions captured = options;
    captured.capture_output = true;
    // Cleared because spawn lets a file win over capture, which would leave the result's output
    // empty.
    captured.stdout_file.reset();
    ORVEL_TRY(child, spawn(argv, captured));
    // A timeout returns an error here and the output gathered so far is lost. A non-zero exit code
    // is no error: it comes back in the result for the caller to check.
    ORVEL_TRY(code, child->wait_for(limit));
    return RunResult{code, child->output(), child->error_output(), child->exit_signal()};
}

bool is_alive(int pid) {
    // For kill, zero and negative numbers address process groups, so they are ruled out first.
    if (pid <= 0) return false;
    // Signal 0 is not delivered and only tests that the process exists; EPERM means that it exists
    // but may not be signalled by us. A child that has ended but is not yet reaped still counts as
    // alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace orvel::process
