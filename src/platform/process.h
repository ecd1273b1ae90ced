#pragma once
// Child processes from an argument vector, never through a shell.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::process {

struct SpawnOptions {
    std::filesystem::path working_dir{};             // empty = inherit
    std::map<std::string, std::string> extra_env{};  // added to (or replacing in) the inherited environment
    bool capture_output = false;                     // stdout+stderr to a pipe, read by output()
    bool new_session = false;                        // setsid: the child outlives us and our signals
    std::optional<std::filesystem::path> stdout_file{};  // append stdout and stderr to this file
    // With capture_output: stderr goes to a pipe of its own, read by error_output(); output() then
    // holds stdout only.
    bool separate_error_output = false;
    bool discard_output = false;  // stdout and stderr to the null device
    // Standard input is inherited unless this is set or the output is captured (then the null device).
    bool null_stdin = false;
};
// Where none of stdout_file, capture_output and discard_output is set, stdout and stderr are the
// launcher's own. stdout_file wins over capture_output, which wins over discard_output.

class Child {
public:
    virtual ~Child() = default;
    virtual int pid() const = 0;
    // Waits for the exit of this child only (waitpid on its pid). Exit code, or 128+signal.
    virtual Result<int> wait() = 0;
    // Like wait, giving up after `limit` (the child is killed then; error "超时").
    virtual Result<int> wait_for(std::chrono::milliseconds limit) = 0;
    // Captured output so far (with capture_output), after wait.
    virtual std::string output() const = 0;
    // Sends SIGKILL (nothing once the child has been waited for).
    virtual void kill() = 0;
    // Asks the child to end (SIGTERM), so it can shut down cleanly; nothing once it has been waited for.
    virtual void terminate() = 0;
    // Whether the child has exited, without waiting: its exit code (it is then reaped, as by wait), or
    // none while it still runs. The error is the system's text.
    virtual Result<std::optional<int>> try_wait() = 0;
    // Captured stderr, with capture_output and separate_error_output.
    virtual std::string error_output() const { return {}; }
    // After wait: the signal that ended the child, none when it exited by itself.
    virtual std::optional<int> exit_signal() const { return std::nullopt; }
};

// argv[0] is looked up on PATH when it has no '/'.
Result<std::unique_ptr<Child>> spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

struct RunResult {
    int exit_code = 0;
    std::string output;
    std::string error_output;        // with separate_error_output
    std::optional<int> exit_signal;  // the signal that ended it, if one did
};
// Spawns with captured output (and no standard input), waits up to `limit`.
Result<RunResult> run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const SpawnOptions& options = {});

// Whether a process with this pid still exists.
bool is_alive(int pid);

}  // namespace orvel::process
