// Starting, reusing and stopping the daemon, with the stand-in daemon program of these tests in the
// tool's place: it reports its port the way the tool's integration mode does, writes the tool's lock
// file and log folders, and answers the tool's local interface.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

class Daemon : public testing::RoomsFixture {
protected:
    Daemon() {
        install_fake();
        fs::create_directories(temp.path());
    }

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

    testing::TempDir temp;
    // Private folders go under this temporary folder, so the tests can see that none is left.
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
};

TEST_F(Daemon, StartsInItsIntegrationModeAndStopsWhenAsked) {
    testing::StderrCapture log;
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    EXPECT_TRUE(running(run.pid));
    EXPECT_NE(log.text().find("陶瓦联机已启动，端口 " + std::to_string(*port)), std::string::npos);

    // The launch line: the option of the integration mode and a file in a folder of its own that only
    // this user may enter; no macOS daemon option.
    auto argv = lines_of(run.folder / "argv.txt");
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[1], "--port-file-mode");
    const fs::path folder = fs::path(argv[2]).parent_path();
    EXPECT_EQ(folder.parent_path(), temp.path());
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}}));
    EXPECT_TRUE(check_page_port(slot, *port));
    EXPECT_FALSE(check_page_port(slot, *port + 1));

    // A recorded daemon that still runs answers at once; nothing new starts.
    EXPECT_EQ(start(), *port);
    EXPECT_EQ(terracotta_log_dirs(daemon_home()).size(), 1u);

    ASSERT_TRUE(terracotta_stop(slot, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_TRUE(fs::exists(run.folder / "stopped.txt")) << "asked to stop before any kill";
    EXPECT_FALSE(fs::exists(folder));
    auto after = check_page_port(slot, *port);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "陶瓦联机未在端口 " + std::to_string(*port) + " 运行，请先启动联机");
    // With the slot empty, stop does nothing more.
    EXPECT_TRUE(terracotta_stop(slot, env()));
}

TEST_F(Daemon, APortReportedOnlyInItsLogIsFound) {
    ScopedEnv mode("FAKE_ROOM_DAEMON_MODE", "log-only");
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}}));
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
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the private folder is removed";

    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonFault,
    ::testing::Values(Fault{"exits at once", "exit", "启动陶瓦联机失败: 守护进程已退出（退出码 3）"},
                      Fault{"never reports a port", "silent", "陶瓦联机启动超时，请检查网络后重试"},
                      Fault{"answers garbage", "garbage", "陶瓦联机启动后无响应，请重试"}),
    [](const auto& i) { return testing::sanitize(i.param.name); });

TEST_F(Daemon, AProgramThatCannotStartIsAnswered) {
    fs::permissions(executable(), fs::perms::owner_read, fs::perm_options::replace);
    auto port = start();
    ASSERT_FALSE(port);
    EXPECT_TRUE(port.error().message.starts_with("启动陶瓦联机失败: ")) << port.error().message;
    EXPECT_TRUE(fs::is_empty(temp.path()));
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
    home.write("terracotta/run-" + std::to_string((*other)->pid()) + "/application.log",
               "Rocket has launched from http://127.0.0.1:" + std::to_string(port) + "\n");
    home.write("terracotta/run-1/application.log", "Rocket has launched from http://127.0.0.1:" + std::to_string(port) + "\n");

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
