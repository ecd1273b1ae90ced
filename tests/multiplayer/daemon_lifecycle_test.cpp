// Starting, reusing and stopping the daemon, with the stand-in program of these tests in the tool's
// place. Like the tool's Linux build it runs only as `--hmcl FILE` (it logs any other argument as
// unknown and exits with status 0), keeps its lock and run folders in $TMPDIR/terracotta, writes its
// port to FILE, and names the port of a running instance holding the lock instead of starting; its
// "meta" names the tool, and the network process of a room it opens outlives a signal to it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/daemon_api.h"
#include "multiplayer/daemon_lifecycle.h"
#include "platform/room_tool.h"
#include "rooms_fixture.h"
#include "support/case_name.h"
#include "support/fake_http_server.h"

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

// The environment a process was started with.
std::map<std::string, std::string> environment_of(int pid) {
    std::map<std::string, std::string> vars;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(in, entry, '\0');)
        if (auto eq = entry.find('='); eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    return vars;
}

std::string lock_bytes(std::uint16_t port) { return std::string{static_cast<char>(port >> 8), static_cast<char>(port & 0xff)}; }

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
    // Hosts a room and follows its state (the stand-in moves on one step per question) until it is
    // open: the status then.
    Json host_room(std::uint32_t port) {
        auto hosted = terracotta_host(port, "Alex", {}, timings, log);
        EXPECT_TRUE(hosted) << hosted.error().message;
        Json status;
        for (int i = 0; i < 5 && state_name(status) != "host-ok"; ++i)
            status = terracotta_status(port, timings, daemon_home()).value_or(Json());
        return status;
    }

    Run run_on(std::uint32_t port) const {
        for (const auto& dir : terracotta_log_dirs(daemon_home())) {
            auto text = testing::read_file(dir.log);
            if (mentions_port(text, port)) return {dir.log.parent_path(), *pid_of_log_dir(dir.name)};
        }
        ADD_FAILURE() << "no log folder names port " << port;
        return {};
    }
};

TEST_F(Daemon, StartsInItsLauncherModeInOurPrivateFolderAndStopsWhenAsked) {
    const auto said = diagnostics.from_now();
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    EXPECT_TRUE(running(run.pid));
    EXPECT_NE(said.text().find("陶瓦联机已启动，端口 " + std::to_string(*port)), std::string::npos);

    // The executable with the two arguments of its launcher mode, in a session of its own so that it
    // outlives the launcher, with our private folder as its temporary folder; its files are there.
    const fs::path port_file = private_dir() / "port.json";
    EXPECT_EQ(command_line(run.pid), (std::vector<std::string>{executable().string(), "--hmcl", port_file.string()}));
    EXPECT_EQ(::getsid(run.pid), run.pid);
    EXPECT_EQ(environment_of(run.pid)["TMPDIR"], private_dir().string());
    struct stat info{};
    ASSERT_EQ(::stat(private_dir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(run.folder.parent_path(), daemon_home());
    EXPECT_EQ(read_lock_port(daemon_home()), *port);
    EXPECT_EQ(testing::read_file(port_file), "{\"port\":" + std::to_string(*port) + "}");
    EXPECT_FALSE(fs::exists(fs::path("/tmp/terracotta") / run.folder.filename())) << "nothing in the shared folder";

    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}, {"index", 0}}));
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

// The stand-in answers the way the tool's Linux build does, so a launch line the tool does not know
// fails here as it would with the tool.
TEST_F(Daemon, TheStandInRefusesWhatTheToolRefuses) {
    testing::ScopedEnv tmp("TMPDIR", private_dir().string());
    fs::create_directories(private_dir());
    for (const auto& args : std::vector<std::vector<std::string>>{{"--daemon"}, {"--hmcl"}, {"--hmcl", "a", "b"}}) {
        std::vector<std::string> argv{executable().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto ran = process::run(argv, std::chrono::seconds(10));
        ASSERT_TRUE(ran) << ran.error().message;
        EXPECT_EQ(ran->exit_code, 0) << args[0];
        EXPECT_NE(ran->output.find("Unknown arguments: "), std::string::npos) << ran->output;
    }
    EXPECT_FALSE(fs::exists(daemon_home() / "terracotta.lock"));
    EXPECT_TRUE(terracotta_log_dirs(daemon_home()).empty());
}

// Nobody else may enter the private folder: a wider one is narrowed to 0700, and a link in its place
// is refused before anything is started.
TEST_F(Daemon, APrivateFolderThatIsNotPrivateIsMadeSoOrRefused) {
    fs::create_directories(private_dir());
    fs::permissions(private_dir(), fs::perms(0777), fs::perm_options::replace);
    ASSERT_TRUE(room_tool::ensure_private_dir(private_dir()));
    EXPECT_EQ(fs::status(private_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

    fs::remove_all(private_dir());
    testing::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), private_dir());
    auto port = start();
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error().message, "陶瓦联机的私有文件夹不可信（不是当前用户的文件夹）: " + private_dir().string());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Only the new daemon's own answer counts: a lock file naming a port where nothing answers (a stale
// lock, which the new daemon takes over), a port file left by an earlier run, and a log folder of
// another run, even a newer one, never lend their port.
TEST_F(Daemon, ThePortComesFromItsOwnRun) {
    testing::FakeHttpServer elsewhere;
    elsewhere.serve_json("/state", {{"state", "waiting"}});
    const auto other = static_cast<std::uint16_t>(elsewhere.port());
    write_tool_file("terracotta.lock", std::string{0, 9});
    write_tool_file("old-run-1/application.log", launch_line(other));
    fs::last_write_time(daemon_home() / "old-run-1", fs::file_time_type::clock::now() + std::chrono::hours(1));
    testing::write_file(private_dir() / "port.json", "{\"port\":" + std::to_string(other) + "}");

    const auto said = diagnostics.from_now();
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_NE(*port, other);
    EXPECT_NE(said.text().find("锁文件存在但端口 9 无响应，将重新启动"), std::string::npos) << said.text();
    EXPECT_EQ(read_lock_port(daemon_home()), *port);
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}, {"index", 0}}));
    EXPECT_TRUE(elsewhere.requests().empty());
}

struct NotTheTool {
    const char* name;
    std::optional<testing::HttpResponse> meta;  // none: the program knows no "meta"
};

class StaleLockPort : public Daemon, public ::testing::WithParamInterface<NotTheTool> {};

// The port in a lock file left by a tool that is gone is now another program's, which answers "state"
// much as the tool would but not "meta" as the tool does: it is neither reused nor sent anything more,
// and a new daemon starts and takes the lock over.
TEST_P(StaleLockPort, AProgramThatIsNotTheToolIsNotReused) {
    testing::FakeHttpServer other;
    other.serve_json("/state", {{"state", "host-ok"}});
    if (GetParam().meta) other.on("GET", "/meta", [&](const testing::HttpRequest&) { return *GetParam().meta; });
    const auto taken = static_cast<std::uint16_t>(other.port());
    write_tool_file("terracotta.lock", lock_bytes(taken));

    const auto said = diagnostics.from_now();
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_NE(*port, taken);
    EXPECT_NE(said.text().find("锁文件中的端口 " + std::to_string(taken) + " 不是陶瓦联机，将重新启动"), std::string::npos)
        << said.text();
    EXPECT_EQ(read_lock_port(daemon_home()), *port);
    EXPECT_TRUE(running(run_on(*port).pid));
    std::vector<std::string> asked;
    for (const auto& r : other.requests()) asked.push_back(r.target);
    EXPECT_EQ(asked, std::vector<std::string>{"/meta"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleLockPort,
    ::testing::Values(NotTheTool{"no meta", std::nullopt},
                      NotTheTool{"meta not JSON", testing::HttpResponse::text("<html>meta</html>")},
                      NotTheTool{"no version", testing::HttpResponse::json({{"name", "something else"}})},
                      NotTheTool{"version not a text", testing::HttpResponse::json({{"version", 42}})},
                      NotTheTool{"not an object", testing::HttpResponse::json(Json::array({"0.4.2"}))}),
    [](const auto& i) { return testing::sanitize(i.param.name); });

// A tool that only announces its port in its log (no port file) is found through the log.
TEST_F(Daemon, TheLogIsTheSecondSourceOfThePort) {
    ScopedEnv mode("FAKE_ROOM_DAEMON_MODE", "log-only");
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    EXPECT_FALSE(fs::exists(private_dir() / "port.json"));
    EXPECT_TRUE(running(run_on(*port).pid));
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}, {"index", 0}}));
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
    timings.ready_attempts = 3;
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
    EXPECT_EQ(terracotta_api(*port, "state", timings), Json({{"state", "waiting"}, {"index", 0}}));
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

struct StopPath {
    const char* name;
    bool reused;  // stopped by a later launcher that found it running
    bool hung;    // the tool does not answer "state/ide" in time, so it leaves nothing itself
};

class StopInARoom : public Daemon, public ::testing::WithParamInterface<StopPath> {};

// Hosting starts the room's network process, which the tool ends only when it leaves the room: a
// signal makes the tool exit without doing so. A stop, of our own daemon or of one found running,
// first sends the tool out of its room, so nothing of the room is left running; a tool that does not
// answer then has its own children ended after it, and no other process, though it runs the very same
// program.
TEST_P(StopInARoom, LeavesNoNetworkProcess) {
    std::optional<ScopedEnv> mode;
    if (GetParam().hung) {
        mode.emplace("FAKE_ROOM_DAEMON_MODE", "hung");
        timings.reuse_reset = std::chrono::milliseconds(300);
        timings.stop_grace = std::chrono::milliseconds(500);
    }
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    DaemonSlot later;
    if (GetParam().reused) {
        ASSERT_EQ(start(later), *port);
    }

    const Json status = host_room(*port);
    EXPECT_EQ(state_name(status), "host-ok");
    EXPECT_EQ(text_or_empty(status, "code"), "U/7K3M-Q9WD-XT2P-HC4N") << "the state's room";
    const auto network = network_processes();
    ASSERT_EQ(network.size(), 1u);
    ASSERT_TRUE(is_network_process(network[0]));
    auto bystander = process::spawn({"sleep", "300"});
    ASSERT_TRUE(bystander) << bystander.error().message;

    ASSERT_TRUE(terracotta_stop(GetParam().reused ? later : slot, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_FALSE(is_network_process(network[0])) << "the room's network process was left running";
    EXPECT_TRUE(is_network_process((*bystander)->pid())) << "a process that is not the tool's was ended";
    EXPECT_EQ(lines_of(run.folder / "requests.txt").back(), "/state/ide");
    EXPECT_TRUE(fs::exists(run.folder / "stopped.txt")) << "then asked to stop";
    (*bystander)->kill();
    (void)(*bystander)->wait();
}

INSTANTIATE_TEST_SUITE_P(Cases, StopInARoom,
                         ::testing::Values(StopPath{"own daemon", false, false}, StopPath{"reused daemon", true, false},
                                           StopPath{"hung own daemon", false, true},
                                           StopPath{"hung reused daemon", true, true}),
                         [](const auto& i) { return testing::sanitize(i.param.name); });

// A later launcher process (a fresh slot) finds the daemon through its lock file, sends it back to
// idle when busy, and its stop ends that daemon by the process id its log folder names.
TEST_F(Daemon, ALaterLauncherReusesAndEndsTheRunningDaemon) {
    auto port = start();
    ASSERT_TRUE(port) << port.error().message;
    const Run run = run_on(*port);
    ASSERT_TRUE(terracotta_api(*port, "state/scanning?player=Alex", timings));

    DaemonSlot later;
    const auto said = diagnostics.from_now();
    EXPECT_EQ(start(later), *port);
    const std::string text = said.text();
    EXPECT_NE(text.find("复用的陶瓦守护进程非 waiting 状态，重置到 waiting"), std::string::npos) << text;
    EXPECT_NE(text.find("探测到已有陶瓦联机守护进程（端口 " + std::to_string(*port) + "），直接复用"), std::string::npos);
    EXPECT_EQ(lines_of(run.folder / "requests.txt").back(), "/state/ide");
    EXPECT_EQ(terracotta_log_dirs(daemon_home()).size(), 1u) << "no second daemon";
    EXPECT_TRUE(check_page_port(later, *port));

    ASSERT_TRUE(terracotta_stop(later, env()));
    EXPECT_FALSE(running(run.pid));
    EXPECT_TRUE(fs::exists(run.folder / "stopped.txt"));
}

// A running tool that does not answer in time when asked through its lock file: the tool we start
// finds its lock held, writes that instance's port and exits, and the start reuses that instance.
TEST_F(Daemon, AStartedToolThatFindsARunningInstanceLeavesItReused) {
    timings.ready_probe = std::chrono::seconds(3);
    ScopedEnv slow("FAKE_ROOM_DAEMON_STATE_DELAY_MS", "600");
    auto first = start();
    ASSERT_TRUE(first) << first.error().message;
    const Run run = run_on(*first);

    timings.reuse_probe = std::chrono::milliseconds(100);
    DaemonSlot later;
    const auto said = diagnostics.from_now();
    EXPECT_EQ(start(later), *first);
    const std::string text = said.text();
    EXPECT_NE(text.find("锁文件存在但端口 " + std::to_string(*first) + " 无响应，将重新启动"), std::string::npos) << text;
    EXPECT_NE(text.find("探测到已有陶瓦联机守护进程（端口 " + std::to_string(*first) + "），直接复用"), std::string::npos) << text;
    EXPECT_EQ(text.find("陶瓦联机已启动"), std::string::npos) << text;
    EXPECT_EQ(terracotta_log_dirs(daemon_home()).size(), 1u) << "no second daemon runs";
    EXPECT_TRUE(check_page_port(later, *first));

    // Its stop ends the instance it reused.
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
    stand_in.serve_json("/meta", {{"version", "0.4.2"}});
    const auto port = static_cast<std::uint16_t>(stand_in.port());
    write_tool_file("terracotta.lock", lock_bytes(port));
    auto other = process::spawn({"sleep", "30"});
    ASSERT_TRUE(other) << other.error().message;
    write_tool_file("run-" + std::to_string((*other)->pid()) + "/application.log", launch_line(port));
    write_tool_file("run-1/application.log", launch_line(port));

    ASSERT_EQ(start(), port);
    const auto said = diagnostics.from_now();
    ASSERT_TRUE(terracotta_stop(slot, env()));
    EXPECT_TRUE(running((*other)->pid()));
    EXPECT_EQ(said.text().find("已终止复用的陶瓦联机守护进程"), std::string::npos);
    (*other)->kill();
    (void)(*other)->wait();
}

}  // namespace
}  // namespace orvel::multiplayer
