#pragma once
// Starting the game and following it: the launch itself, the running flag and the two watchers that
// report the game's window and its exit through `launch-status`.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_config.h"
#include "launch/launch_files.h"
#include "launch/launch_version.h"
#include "platform/diagnostics.h"
#include "platform/events.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::launch {

// Whether a game runs: made once where the commands are registered and shared by the launches and
// is_game_running. `running` is true from a successful game start until that process ends.
struct GameSlot {
    std::atomic<bool> running{false};
};

struct LaunchRequest {
    std::string version{};
    std::string username{};
    std::optional<std::string> java_path{};
    std::optional<std::uint32_t> max_memory{};
};

// What a launch reads and reaches besides the request; the command builds it from its context.
struct LaunchEnvironment {
    std::filesystem::path game_dir;
    AppConfig config;  // a snapshot: the launch never writes the settings
    Emitter& events;   // must outlive the game's watchers (the process's emitter does)
    LaunchTimings timings;
    Diagnostics& log;  // diagnostic lines; the stored access token is masked in every one
    std::shared_ptr<GameSlot> game;  // set while the started game runs (the exit watcher keeps it)
    std::function<std::vector<std::string>()> find_java;  // every Java discovery finds, newest first
    std::function<bool(int pid)> has_window;              // whether the process shows a window
    LaunchRepair repair{};  // the installation's download for missing files; empty: none fetched
};

// The Java a launch runs under; `instead_of_need` the major version it runs on when discovery found
// none of the major the version needs and a newer one stands in (the page is told).
struct ChosenJava {
    std::string path;
    std::optional<std::uint32_t> instead_of_need;
};

// "版本 {name} 更适合 Java {need}，未找到，已改用 Java {major} 启动": the stage that tells the page.
std::string newer_java_notice(const std::string& version_name, std::uint32_t need, std::uint32_t major);

// The Java to run: the request's path, else the configured one (an empty text counts as set), each
// an explicit choice that stands even when its major version is not the one the version needs (a
// line in `log` says so); else the Java that pick_java takes among those discovery finds (a version
// that starts through launchwrapper only on the Java it needs). Fails before anything starts when
// none fits.
Result<ChosenJava> choose_java(const std::optional<std::string>& requested, const AppConfig& config,
                                const LaunchVersionInfo& info,
                                const std::function<std::vector<std::string>()>& find_java, Diagnostics& log);

// Builds the command line, chooses the Java, has missing files fetched (a launch stage) or fails
// naming them, sends "正在启动 Minecraft...", starts the game in its version folder and returns once
// it runs; the watchers go on reporting.
Result<void> launch_game(const LaunchRequest& request, const LaunchEnvironment& environment);

// Whether the process shows a top-level window now.
bool pid_has_visible_window(int pid);

}  // namespace orvel::launch
