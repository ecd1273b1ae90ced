// The launcher's entry: prepare the folders and the settings, build the shared state and the command
// table, then hand over to the window's event loop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/all_commands.h"
#include "auth/client_id.h"
#include "auth/stored_sign_in.h"
#include "core/startup.h"
#include "music/names.h"
#include "music/stream.h"
#include "platform/app_folders.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"
#include "platform/endpoints.h"
#include "platform/opener.h"
#include "platform/request_process.h"
#include "platform/runtime.h"
#include "platform/shell/app_context.h"
#include "platform/shell/environment.h"
#include "platform/shell/shell.h"
#include "platform/timings.h"
#include "plugins/folder.h"
#include "plugins/registry.h"
#include "plugins/tasks.h"
#include "tezli/timers.h"
#include "touchbar/presenter.h"

namespace {

using namespace orvel;

struct ShellControl final : ShellServices {
    explicit ShellControl(shell::Shell& s) : shell(s) {}
    void quit() override { shell.quit(); }
    void run_on_main(std::function<void()> fn) override { shell.run_on_main(std::move(fn)); }
    shell::Shell& shell;
};

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

bool automation_asked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") return true;
    return false;
}

// The plugin registry, empty until the page first lists the plugins, and the Touch Bar the window
// sets up. The plugins' folder joins the files the page may show (their icons).
SharedStates shared_states(const std::filesystem::path& app_data, const app_folders::EnvLookup& environment,
                           const std::string& app_id, std::vector<std::filesystem::path>& asset_scope) {
    SharedStates states;
    states.touchbar = std::make_shared<touchbar::BarSlot>();
    auto plugin_root = plugins::plugins_root(app_data, environment("XDG_RUNTIME_DIR"), app_id);
    if (!plugin_root.empty()) asset_scope.push_back(plugin_root);
    states.plugins = std::make_shared<plugins::PluginRegistryState>(
        plugin_root, plugins::plugin_host(system_opener(), tezli::runtime_timers()), standard_error());
    return states;
}

// What runs once on the main thread when the window exists.
std::function<void()> on_window_setup(shell::Shell& window, CommandContext& context, const SharedStates& states,
                                      const app_folders::EnvLookup& environment, bool automation) {
    return [&window, &context, &states, &environment, automation] {
        // Renews a stored Microsoft sign-in in the background; nothing waits for it.
        auth::start_background_refresh(context.state, context.endpoints, context.timings, auth::build_client_id(),
                                       standard_error());
        // The bar's press hook is for the end-to-end tests only, so only a driven window takes it.
        touchbar::setup(*states.touchbar, [&window](std::function<void()> fn) { window.run_on_main(std::move(fn)); },
                        window, automation ? environment(touchbar::TEST_PRESS_VARIABLE) : std::nullopt);
    };
}

// What writes cut short by a kill of an earlier run left behind, on a task of its own: the walk of
// the game folder may take a moment, and nothing of this run has begun writing there yet.
void clear_unfinished_writes(const std::filesystem::path& game_dir, const std::filesystem::path& app_data) {
    std::filesystem::path music_folder;
    if (auto root = music::music_root(app_data)) music_folder = *root;
    runtime::spawn([game_dir, music_folder] { remove_unfinished_writes(game_dir, music_folder); });
}

}  // namespace

int main(int argc, char** argv) {
    // Started again to make one request (platform/request_process.h): nothing else of the launcher runs.
    if (auto code = http::serve_request_process(argc, argv)) return *code;

    const bool automation = automation_asked(argc, argv);

    // The process environment, for what the subsystems take from it (read once, here).
    const app_folders::EnvLookup environment = app_folders::process_env();

    // Folders, the move of an earlier build's folder, the settings and the shared state.
    const StartupFolders folders = startup_folders(environment);
    auto started = begin_core(folders, standard_error(), system_credential_store());
    auto& state = started.state;

    // The launcher's application folder is the data folder, which holds the background media, and the
    // shell's folder, which holds the plugins: their icons and the background media are what the page
    // may show from disk.
    auto identity = shell::builtin_app_context();
    const std::string app_id = identity ? identity->identifier : CREDENTIAL_SERVICE;
    auto app_data = shell::app_data_dir(environment);
    const std::filesystem::path data_dir = folders.data_dir;
    std::vector<std::filesystem::path> asset_scope{data_dir};

    const SharedStates states = shared_states(app_data, environment, app_id, asset_scope);

    auto endpoints = endpoints_from_environment();
    if (!endpoints) fatal(endpoints.error().message);

    shell::Shell window;
    ShellControl control(window);
    auto opener = system_opener();
    CommandContext context{*state, window, *opener, *endpoints, production_timings(), &control};

    CommandTable table;
    register_all_commands(table, standard_error(), states, environment);

    shell::ShellConfig config;
    config.automation = automation;
    config.app_data_dir = app_data;
    config.asset_scope = asset_scope;
    config.media_timings = context.timings.media;
    context.app_data_dir = app_data;
    context.data_dir = data_dir;
    context.request_process_program = "/proc/self/exe";
    context.unmoved_folder = started.unmoved;
    // The music library's files, for the page's player, through the loopback media server.
    config.stream_handler = music::stream_handler(app_data);
    // The player-face service and Microsoft's device-login page are addresses the page builds itself.
    config.page_addresses = {{"avatar_service", endpoints->accounts.avatar_service},
                             {"device_login", endpoints->accounts.device_login}};
    config.on_command = [&table, &context](std::string name, Json args, shell::Reply reply) {
        invoke(table, name, args, context, std::move(reply));
    };
    config.on_setup = on_window_setup(window, context, states, environment, automation);
    clear_unfinished_writes(state->game_dir(), app_data);

    auto status = window.run(std::move(config));
    if (!status) fatal("启动应用失败: " + status.error().message);
    // Tasks may still be running on the runtime and hold the state and the context: leave without
    // tearing them down, as the process has no shutdown work of its own.
    std::fflush(stderr);
    std::exit(*status);
}
