#pragma once
// What a command handler may touch. Built once by start-up (or by a test with fakes).
#include <filesystem>
#include <functional>
#include <optional>

#include "core/app_state.h"
#include "core/unmoved_folder.h"
#include "platform/endpoints.h"
#include "platform/events.h"
#include "platform/opener.h"
#include "platform/timings.h"

namespace orvel {

// Native dialogs and window control, served by the shell; tests hand in a fake or nothing.
class ShellServices {
public:
    virtual ~ShellServices() = default;
    virtual void quit() = 0;  // ends the event loop (self-update hands over after this)
    // Runs `fn` on the main thread after everything already posted there (window-toolkit work from a
    // task). Without a window the call runs at once.
    virtual void run_on_main(std::function<void()> fn) { fn(); }
};

struct CommandContext {
    AppState& state;
    Emitter& events;
    Opener& opener;
    const Endpoints& endpoints;
    const Timings& timings;
    ShellServices* shell = nullptr;
    // The shell's per-application folder ($XDG_DATA_HOME/com.quendry.orvel): the music library lives
    // in it. Empty in tests that do not need it.
    std::filesystem::path app_data_dir = {};
    // The launcher's data folder (start-up's orvel_data_dir in the executable): the background media and the
    // rooms' private folder live in it, the self-update works in it.
    std::filesystem::path data_dir = {};
    // The executable that makes a request in a child process of its own (the launcher itself, see
    // platform/request_process.h); empty where requests are made in this process (tests).
    std::filesystem::path request_process_program = {};
    // The earlier build's folder this start could not move (begin_core), for the page's one notice.
    std::optional<UnmovedFolder> unmoved_folder = std::nullopt;

    std::filesystem::path game_dir() const { return state.game_dir(); }
};

}  // namespace orvel
