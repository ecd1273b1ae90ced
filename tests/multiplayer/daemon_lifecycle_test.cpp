// Starting, reusing and stopping the daemon, with the stand-in daemon program of these tests in the
// tool's place: started in daemon mode (it refuses any other start), it writes the tool's lock file and
// log folders, announces its port in its log and answers the tool's local interface.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/daemon_api.h"
#include "multiplayer/daemon_lifecycle.h"
#include "rooms_fixture.h"
#include "support/case_name.h"
#include "support/fake_http_server.h"
#include "support/stderr_capture.h"

namespace orvel::multiplayer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ScopedEnv;

// Whether the process exists and has not ended (a zombie not yet reaped by its parent has ended).
bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The arguments a process was started with.
std::vector<std::string> command_line(int pid) {
    std::vector<std::string> args;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

std::string launch_line(std::uint16_t port) { return "Rocket has launched from http://127.0.0.1:" + std::to_string(port) + "\n"; }

class Daemon : public testing::RoomsFixture {
protected:
    Daemon() { install_fake(); }

    Result<std::uint32_t> start(DaemonSlot& which) { return terracotta_start(which, env()); }
    Result<std::uint32_t> start() { return start(slot); }

    // The run of the stand-in that serves this port: its log folder and process id.
    struct Run {
        fs::path folder;
        int pid = 0;
    };
    Run run_on(std::uint32_t port) const {
        for (const auto& dir : terracotta_log_dirs(daemon_home())) {
            auto text = testing::read_file(dir.log);
            if (mentions_port(text, port)) return {dir.log.parent_path(), *pid_of_log_dir(dir.name)};
        }
        ADD_FAILURE() << "no log folder names port " << port;
        return {};
    }
};

TEST_F(Daemon, StartsInDaemonModeAndStopsWhenAsked) {
    testing::StderrCapture log;
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    EXPECT_TRUE(running(run.pid));
    EXPECT_NE(log.text().find("陶瓦联机已启动，端口 " + std::to_string(*port)), std::string::npos);

    // The executable with the one option of its daemon mode, in a session of its own so that it
    // outlives the launcher.
    EXPECT_EQ(command_line(run.pid), (std::vector<std::string>{executable().string(), "--daemon"}));
    EXPECT_EQ(::getsid(run.pid), run.pid);

    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}}));
    EXPECT_TRUE(check_page_port(slot, *port));
    EXPECT_FALSE(check_page_port(slot, *port + 1));

    // A recorded daemon that still runs answers at once; nothing new starts.
    EXPECT_EQ(start(), *port);
    EXPECT_EQ(terracotta_log_dirs(daemon_home()).size(), 1u);

    ASSERT_TRUE(terracotta_stop(slot, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_TRUE(fs::exists(run.folder / "stopped.txt")) << "asked to stop before any kill";
    auto after = check_page_port(slot, *port);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "陶瓦联机未在端口 " + std::to_string(*port) + " 运行，请先启动联机");
    // With the slot empty, stop does nothing more.
    EXPECT_TRUE(terracotta_stop(slot, env()));
}

// Only the new daemon's own run counts: a lock file naming a port where nothing answers leads to a new
// start, and a log folder of another run, even a newer one, never lends its port.
TEST_F(Daemon, ThePortComesFromItsOwnRunsLog) {
    testing::FakeHttpServer elsewhere;
    elsewhere.serve_json("/state", {{"state", "waiting"}});
    const auto other = static_cast<std::uint16_t>(elsewhere.port());
    home.write("terracotta/terracotta.lock", std::string{0, 9});
    home.write("terracotta/old-run-1/application.log", launch_line(other));
    fs::last_write_time(daemon_home() / "old-run-1", fs::file_time_type::clock::now() + std::chrono::hours(1));

    testing::StderrCapture log;
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_NE(*port, other);
    EXPECT_NE(log.text().find("锁文件存在但端口 9 无响应，将重新启动"), std::string::npos) << log.text();
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}}));
    EXPECT_TRUE(elsewhere.requests().empty());
}

struct Fault {
    const char* name;
    const char* mode;
    std::string message;
};

class DaemonFault : public Daemon, public ::testing::WithParamInterface<Fault> {};

// A daemon that dies at once is noticed at once; one that never reports a port or never answers is
// ended when its time is up. Either way nothing of it is left and the next start works.
TEST_P(DaemonFault, EndsTheStartAndLeavesNothing) {
    timings.port_wait = std::chrono::seconds(1);
    timings.ready_wait = std::chrono::seconds(1);
    {
        ScopedEnv mode("FAKE_ROOM_DAEMON_MODE", GetParam().mode);
        const auto began = Clock::now();
        auto port = start();
        ASSERT_FALSE(port);
        EXPECT_EQ(port.error().message, GetParam().message);
        if (std::string(GetParam().mode) == "exit") {
            EXPECT_LT(Clock::now() - began, timings.port_wait);
        }
    }
    for (const auto& dir : terracotta_log_dirs(daemon_home())) EXPECT_FALSE(running(*pid_of_log_dir(dir.name))) << dir.name;

    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonFault,
    ::testing::Values(Fault{"exits at once", "exit", "启动陶瓦联机失败: 守护进程已退出（退出码 3）"},
                      Fault{"never reports a port", "silent", "陶瓦联机启动超时，请检查网络后重试"},
                      Fault{"announces no port", "no-digits", "陶瓦联机启动超时，请检查网络后重试"},
                      Fault{"answers garbage", "garbage", "陶瓦联机启动后无响应，请重试"}),
    [](const auto& i) { return testing::sanitize(i.param.name); });

TEST_F(Daemon, AProgramThatCannotStartIsAnswered) {
    fs::permissions(executable(), fs::perms::owner_read, fs::perm_options::replace);
    auto port = start();
    ASSERT_FALSE(port);
    EXPECT_TRUE(port.error().message.starts_with("启动陶瓦联机失败: ")) << port.error().message;
}

TEST_F(Daemon, OneThatDoesNotStopWhenAskedIsKilled) {
    ScopedEnv mode("FAKE_ROOM_DAEMON_MODE", "stubborn");
    timings.stop_grace = std::chrono::milliseconds(300);
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    ASSERT_TRUE(terracotta_stop(slot, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_FALSE(fs::exists(run.folder / "stopped.txt"));
}

// A later launcher process (a fresh slot) finds the daemon through its lock file, sends it back to
// idle when busy, and its stop ends that daemon by the process id its log folder names.
TEST_F(Daemon, ALaterLauncherReusesAndEndsTheRunningDaemon) {
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    ASSERT_TRUE(terracotta_api(*port, "state/scanning?player=Alex", timings));

    DaemonSlot later;
    testing::StderrCapture log;
    EXPECT_EQ(start(later), *port);
    const std::string text = log.text();
    EXPECT_NE(text.find("复用的陶瓦守护进程非 waiting 状态，重置到 waiting"), std::string::npos) << text;
    EXPECT_NE(text.find("探测到已有陶瓦联机守护进程（端口 " + std::to_string(*port) + "），直接复用"), std::string::npos);
    EXPECT_EQ(lines_of(run.folder / "requests.txt").back(), "/state/ide");
    EXPECT_EQ(terracotta_log_dirs(daemon_home()).size(), 1u) << "no second daemon";
    EXPECT_TRUE(check_page_port(later, *port));

    ASSERT_TRUE(terracotta_stop(later, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_TRUE(fs::exists(run.folder / "stopped.txt"));
}

// Our own daemon died; another launcher has started one since, which the lock file now names. Starting
// again reuses that one, and stop ends it instead of only forgetting it.
TEST_F(Daemon, AReusedDaemonReplacingAnExitedChildIsEndedByStop) {
    auto first = start();
    ASSERT_TRUE(first) << first.error().message;
    const Run dead = run_on(*first);
    ::kill(dead.pid, SIGKILL);
    for (auto deadline = Clock::now() + std::chrono::seconds(10); running(dead.pid) && Clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(running(dead.pid));

    DaemonSlot other;
    auto second = start(other);
    ASSERT_TRUE(second) << second.error().message;
    ASSERT_NE(*second, *first);
    const Run run = run_on(*second);

    EXPECT_EQ(start(), *second);
    ASSERT_TRUE(terracotta_stop(slot, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_TRUE(fs::exists(run.folder / "stopped.txt"));
}

// A log folder naming the port is not proof enough: the process id it ends with is ended only when it
// is this user's process running the tool's executable.
TEST_F(Daemon, AProcessThatIsNotTheToolIsLeftAlone) {
    testing::FakeHttpServer stand_in;
    stand_in.serve_json("/state", {{"state", "waiting"}});
    const auto port = static_cast<std::uint16_t>(stand_in.port());
    home.write("terracotta/terracotta.lock", std::string{static_cast<char>(port >> 8), static_cast<char>(port & 0xff)});
    auto other = process::spawn({"sleep", "30"});
    ASSERT_TRUE(other) << other.error().message;
    home.write("terracotta/run-" + std::to_string((*other)->pid()) + "/application.log", launch_line(port));
    home.write("terracotta/run-1/application.log", launch_line(port));

    ASSERT_EQ(start(), port);
    testing::StderrCapture log;
    ASSERT_TRUE(terracotta_stop(slot, env()));
    EXPECT_TRUE(running((*other)->pid()));
    EXPECT_EQ(log.text().find("已终止复用的陶瓦联机守护进程"), std::string::npos);
    (*other)->kill();
    (void)(*other)->wait();
}

}  // namespace
}  // namespace orvel::multiplayer
