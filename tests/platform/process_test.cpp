/*
 * Runs small system programs as real children and checks what the process layer reports about
 * them. A spawned child is handed back for the caller to wait for or kill, while run does the
 * whole round within a time limit and returns the exit code and output. Where a test must look at
 * a living child, it starts a sleep of 600 seconds, inspects it, then kills it and waits for it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"
#include "support/temp_home.h"

namespace orvel::process {
namespace {

using namespace std::chrono_literals;
using orvel::testing::TempDir;

constexpr auto LIMIT = 60s;  // generous: a loaded machine may be slow to start a program

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    TempDir dir;
    // printf reuses its format for each further argument, so each comes out in its own brackets.
    // An argument that was split, expanded or dropped would change the lines; the last, empty one
    // must show as [].
    auto result = run({"printf", "[%s]\\n", "a b", "\"quoted\"", "it's", "$(touch pwned)", "*", "; ls", ""}, LIMIT,
                      {.working_dir = dir.path()});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->output, "[a b]\n[\"quoted\"]\n[it's]\n[$(touch pwned)]\n[*]\n[; ls]\n[]\n");
    // A shell would have run touch in the child's working folder, so that is where the file would
    // appear.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(Process, SpawnFailuresCarryTheSystemText) {
    TempDir dir;
    auto not_executable = dir.write("plain.txt", "#!/bin/sh\necho hi\n");
    ::chmod(not_executable.c_str(), 0644);
    struct Case {
        const char* label;
        std::vector<std::string> argv;
        SpawnOptions options;
        int error;
    };
    // The last program exists, so its ENOENT comes from the working folder. Each failure must
    // reach the caller of spawn itself, not appear later as an exit code.
    std::vector<Case> cases{
        {"absent path", {"/no/such/program"}, {}, ENOENT},
        {"absent on PATH", {"orvel-no-such-program"}, {}, ENOENT},
        {"not executable", {not_executable.string()}, {}, EACCES},
        {"missing working folder", {"true"}, {.working_dir = dir.path() / "gone"}, ENOENT},
    };
    for (const auto& c : cases) {
        auto child = spawn(c.argv, c.options);
        ASSERT_FALSE(child) << c.label;
        EXPECT_EQ(child.error().message, std::strerror(c.error)) << c.label;
    }
    EXPECT_FALSE(spawn({}));
}

TEST(Process, ExitCodesAndSignals) {
    auto failed = run({"cat", "/orvel/no/such/file"}, LIMIT);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->exit_code, 1);
    EXPECT_NE(failed->output.find("No such file or directory"), std::string::npos) << "stderr is captured too";

    auto child = spawn({"sleep", "600"});
    ASSERT_TRUE(child);
    EXPECT_TRUE(is_alive((*child)->pid()));
    (*child)->kill();
    // A child ended by a signal reports 128 plus the signal's number, as shells do: 128 + 9 = 137
    // for SIGKILL.
    EXPECT_EQ((*child)->wait(), 128 + SIGKILL);
    EXPECT_EQ((*child)->wait(), 128 + SIGKILL);  // asking again gives the same answer
    EXPECT_FALSE(is_alive((*child)->pid()));
    EXPECT_TRUE(is_alive(::getpid()));
}

TEST(Process, WaitForGivesUpKillsTheChildAndSaysTimeout) {
    auto child = spawn({"sleep", "600"}, {.capture_output = true});
    ASSERT_TRUE(child);
    int pid = (*child)->pid();
    auto waited = (*child)->wait_for(300ms);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().message, "超时");
    // The child is already gone when wait_for returns the timeout, so the caller has nothing left
    // to kill.
    EXPECT_FALSE(is_alive(pid));

    auto ran = run({"sleep", "600"}, 300ms);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message, "超时");

    auto quick = spawn({"true"});
    ASSERT_TRUE(quick);
    EXPECT_EQ((*quick)->wait_for(LIMIT), 0);
}

// Callers tell a timeout from another failure by their own clock, so a wait that gives up must not do
// so a fraction of a millisecond early (a limit of a few milliseconds shows the rounding at once).
TEST(Process, WaitForGivesUpOnlyOnceItsLimitHasPassed) {
    for (int ms = 1; ms <= 12; ++ms) {
        auto child = spawn({"sleep", "600"});
        ASSERT_TRUE(child);
        // Taken after spawn, so the time to start the program cannot hide a wait that was too
        // short. Only the lower bound is checked, as a loaded machine may wake late.
        const auto started = std::chrono::steady_clock::now();
        auto waited = (*child)->wait_for(std::chrono::milliseconds(ms));
        const auto waited_for = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(waited);
        EXPECT_GE(waited_for, std::chrono::milliseconds(ms)) << "limit " << ms << " ms";
    }
}

TEST(Process, LargeOutputIsDrainedWhileTheChildRuns) {
    // Far more than a pipe buffer: a parent that only reads after the exit would deadlock here.
    auto result = run({"seq", "1", "400000"}, LIMIT);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->exit_code, 0);
    // Digits plus a newline for each number: 9*2 + 90*3 + 900*4 + 9000*5 + 90000*6 + 300001*7 =
    // 2688895 bytes.
    EXPECT_EQ(result->output.size(), 2'688'895u);
    EXPECT_EQ(result->output.substr(result->output.size() - 7), "400000\n");
}

TEST(Process, EnvironmentAdditionsAndWorkingFolder) {
    TempDir dir;
    auto env = run({"env"}, LIMIT, {.extra_env = {{"ORVEL_TEST_VALUE", "a b=c"}, {"HOME", "/replaced"}}});
    ASSERT_TRUE(env);
    EXPECT_NE(env->output.find("\nORVEL_TEST_VALUE=a b=c\n"), std::string::npos);
    EXPECT_NE(env->output.find("HOME=/replaced\n"), std::string::npos);
    // The old HOME must be gone, not merely followed by the new one. The fallback text is there
    // because a string cannot be built from the null pointer of an unset variable.
    EXPECT_EQ(env->output.find("HOME=" + std::string(std::getenv("HOME") ? std::getenv("HOME") : "\x01")),
              std::string::npos);
    if (std::getenv("PATH")) {
        EXPECT_NE(env->output.find("PATH="), std::string::npos) << "inherited";
    }

    auto pwd = run({"pwd", "-P"}, LIMIT, {.working_dir = dir.path()});
    ASSERT_TRUE(pwd);
    // pwd -P prints the path with symbolic links resolved, so the expected one is made canonical
    // too.
    EXPECT_EQ(pwd->output, std::filesystem::canonical(dir.path()).string() + "\n");
}

std::string fd_target(int pid, int fd) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? "unreadable: " + ec.message() : target.string();
}

TEST(Process, StandardStreamsFollowTheOptions) {
    struct Case {
        const char* label;
        SpawnOptions options;
        bool null_in, null_out;
    };
    // In the last row capturing wins over discarding: output goes to a pipe, and stdin becomes
    // /dev/null although null_stdin is not set.
    std::vector<Case> cases{
        {"inherited", {}, false, false},
        {"null stdin", {.null_stdin = true}, true, false},
        {"discarded output", {.discard_output = true}, false, true},
        {"captured", {.capture_output = true, .discard_output = true}, true, false},
    };
    for (const auto& c : cases) {
        auto child = spawn({"sleep", "600"}, c.options);
        ASSERT_TRUE(child) << c.label;
        int pid = (*child)->pid();
        if (c.null_in) {
            EXPECT_EQ(fd_target(pid, 0), "/dev/null") << c.label;
        } else {
            EXPECT_EQ(fd_target(pid, 0), fd_target(::getpid(), 0)) << c.label;
        }
        if (c.null_out) {
            EXPECT_EQ(fd_target(pid, 1), "/dev/null") << c.label;
            EXPECT_EQ(fd_target(pid, 2), "/dev/null") << c.label;
        } else if (!c.options.capture_output) {
            EXPECT_EQ(fd_target(pid, 1), fd_target(::getpid(), 1)) << c.label;
            EXPECT_EQ(fd_target(pid, 2), fd_target(::getpid(), 2)) << c.label;
        } else {
            EXPECT_EQ(fd_target(pid, 1).rfind("pipe:", 0), 0u) << c.label;
        }
        (*child)->kill();
        (*child)->wait();
    }
    // With the output captured, a program reading its input sees the end at once instead of waiting.
    auto cat = run({"cat"}, LIMIT);
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->output, "");
}

TEST(Process, SeparateErrorOutputAndTheEndingSignal) {
    TempDir dir;
    auto present = dir.write("present.txt", "content\n");
    // cat prints the first file, complains about the second and exits with 1, so one run fills
    // both streams.
    auto both = run({"cat", present.string(), (dir.path() / "absent").string()}, LIMIT,
                    {.separate_error_output = true});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->exit_code, 1);
    EXPECT_EQ(both->output, "content\n");
    EXPECT_NE(both->error_output.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(both->error_output.find("content"), std::string::npos);
    EXPECT_EQ(both->exit_signal, std::nullopt);

    auto child = spawn({"sleep", "600"});
    ASSERT_TRUE(child);
    (*child)->kill();
    (*child)->wait();
    // This is the bare signal number, where wait gives 128 plus it.
    EXPECT_EQ((*child)->exit_signal(), SIGKILL);
}

TEST(Process, NewSessionAndAppendedOutputFile) {
    TempDir dir;
    auto child = spawn({"sleep", "600"}, {.new_session = true});
    ASSERT_TRUE(child);
    // A session's id is the pid of its leader, so equality shows that the child already leads its
    // own session when spawn has returned.
    EXPECT_EQ(::getsid((*child)->pid()), (*child)->pid());
    (*child)->kill();
    (*child)->wait();

    auto log = dir.path() / "out.log";
    for (const char* word : {"first", "second"}) {
        auto echo = spawn({"echo", word}, {.stdout_file = log});
        ASSERT_TRUE(echo);
        // Waiting before the next echo fixes the order of the lines; the second child must append,
        // not truncate.
        EXPECT_EQ((*echo)->wait(), 0);
    }
    EXPECT_EQ(orvel::testing::read_file(log), "first\nsecond\n");
}

}  // namespace
}  // namespace orvel::process
