#pragma once
// A core with a temporary home and the launch commands registered, plus builders for what an
// installation leaves in the game folder (version documents, libraries, client files) and a fake
// `java` that records its argument vector.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch/commands.h"
#include "core/core_fixture.h"

namespace orvel::testing {

inline void make_executable(const std::filesystem::path& path, const std::string& script) {
    write_file(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

// A `java` that writes each argument followed by NUL to `record`, then exits with `exit_code`.
inline void make_recording_java(const std::filesystem::path& path, const std::filesystem::path& record,
                                int exit_code = 0) {
    make_executable(path, "#!/bin/sh\n: > '" + record.string() + "'\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\" >> '" +
                              record.string() + "'; done\npwd > '" + record.string() + ".cwd'\nexit " +
                              std::to_string(exit_code) + "\n");
}

inline std::vector<std::string> read_recorded_argv(const std::filesystem::path& record) {
    std::vector<std::string> argv;
    std::string text = read_file(record), piece;
    for (char c : text) {
        if (c == '\0') {
            argv.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return argv;
}

// The core of the core tests with the launch commands added and limits a test may shorten.
class LaunchFixture : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        context = std::make_unique<CommandContext>(
            CommandContext{*state, events, opener, offline_endpoints(), timings, nullptr});
        launch::register_launch_commands(table, diagnostics, game,
                                         launch::system_java_places(home.over(app_folders::process_env())));
    }

    std::filesystem::path game_dir() const { return state->game_dir(); }
    std::shared_ptr<launch::GameSlot> game = std::make_shared<launch::GameSlot>();
    std::filesystem::path version_dir(const std::string& name) const { return game_dir() / "versions" / name; }
    void write_version(const std::string& name, const Json& document) const {
        write_file(version_dir(name) / (name + ".json"), document.dump(2));
    }
    // A library file below the libraries folder; returns its path text.
    std::string add_library(const std::string& relative) const {
        auto path = game_dir() / "libraries" / relative;
        write_file(path, "jar");
        return path.string();
    }

    Timings timings = production_timings();
};

}  // namespace orvel::testing
