#pragma once
// What the room tests share: a temporary home (the launcher's private folder for the tool, and the
// tool's own folder in it, lie in it), short time limits, the stand-in daemon installed as the tool's
// executable with its digest pinned, and a clean-up that leaves no stand-in running whatever a test did.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "multiplayer/daemon_files.h"
#include "multiplayer/daemon_lifecycle.h"
#include "multiplayer/tool_install.h"
#include "platform/digest.h"
#include "platform/process.h"
#include "support/diagnostics_buffer.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace orvel::testing {

inline std::filesystem::path fake_daemon_binary() { return ORVEL_FAKE_ROOM_DAEMON; }

inline RoomsTimings quick_room_timings() {
    RoomsTimings t;
    t.archive_download = std::chrono::seconds(20);
    t.port_wait = std::chrono::seconds(10);
    t.ready_attempts = 6;
    t.ready_probe = std::chrono::milliseconds(500);
    t.start_poll = std::chrono::milliseconds(20);
    t.stop_grace = std::chrono::seconds(2);
    t.api_total = std::chrono::seconds(5);
    t.node_list_total = std::chrono::seconds(5);
    t.address_service = std::chrono::seconds(5);
    t.node_connect = std::chrono::seconds(2);
    return t;
}

class RoomsFixture : public ::testing::Test {
protected:
    RoomsFixture() {
        // Nothing may go out: every address is a closed loopback port unless a test serves it.
        for (std::string* base : {&endpoints.release_mirror_1, &endpoints.release_mirror_2, &endpoints.release_mirror_3,
                                  &endpoints.release_mirror_4, &endpoints.node_list})
            *base = "http://127.0.0.1:9/closed";
        release = multiplayer::ToolRelease{.version = "0.4.2",
                                           .platform = "linux-x86_64",
                                           .archive_sha256 = std::string(64, '0'),
                                           .executable_sha256 = fake_digest()};
    }

    ~RoomsFixture() override {
        (void)multiplayer::terracotta_stop(slot, env());
        // A daemon a failed test left behind is ended by the process id its log folder names, and so is
        // every room network process it started (which outlives the stand-in by design).
        for (const auto& dir : multiplayer::terracotta_log_dirs(daemon_home()))
            if (auto pid = multiplayer::pid_of_log_dir(dir.name); pid && *pid > 1 && process::is_alive(*pid))
                if (executable_of(*pid) == std::filesystem::weakly_canonical(executable())) ::kill(*pid, SIGKILL);
        for (int pid : network_processes())
            if (is_network_process(pid)) ::kill(pid, SIGKILL);
    }

    // The room network processes the stand-in's runs started, as their run folders record them.
    std::vector<int> network_processes() const {
        std::vector<int> pids;
        for (const auto& dir : multiplayer::terracotta_log_dirs(daemon_home())) {
            std::ifstream in(dir.log.parent_path() / "network.txt");
            for (int pid = 0; in >> pid;) pids.push_back(pid);
        }
        return pids;
    }

    // Whether the process still runs (a zombie has ended) as the stand-in's network process: a pid
    // taken over by another program since is not one.
    static bool is_network_process(int pid) {
        if (pid <= 1) return false;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') return false;
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        return args == std::string("sleep\0" "300\0", 10);
    }

    static std::string fake_digest() {
        static const std::string digest = *digest::file_hex(fake_daemon_binary(), digest::Algorithm::sha256);
        return digest;
    }

    static std::filesystem::path executable_of(int pid) {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    }

    // As the launcher finds them below this home.
    std::filesystem::path data_dir() const { return orvel_data_dir(home.env()); }
    std::filesystem::path private_dir() const { return multiplayer::rooms_private_dir(data_dir()); }
    std::filesystem::path daemon_home() const { return multiplayer::daemon_home(data_dir()); }
    // Writes a file below the tool's own folder, creating folders.
    std::filesystem::path write_tool_file(const std::filesystem::path& relative, const std::string& content) const {
        write_file(daemon_home() / relative, content);
        return daemon_home() / relative;
    }
    std::filesystem::path executable() const { return multiplayer::tool_executable(home.game_dir()); }

    // The stand-in, where the tool's executable belongs.
    void install_fake() const {
        std::filesystem::create_directories(executable().parent_path());
        std::filesystem::copy_file(fake_daemon_binary(), executable(), std::filesystem::copy_options::overwrite_existing);
    }

    multiplayer::DaemonEnvironment env() const {
        return multiplayer::DaemonEnvironment{home.game_dir(), release, endpoints, timings, log, private_dir()};
    }

    TempHome home;
    DiagnosticsBuffer diagnostics;
    mutable download::DownloadLog log{diagnostics};
    RoomsEndpoints endpoints;
    RoomsTimings timings = quick_room_timings();
    multiplayer::ToolRelease release;
    multiplayer::DaemonSlot slot;
};

}  // namespace orvel::testing
