// The one place where every subsystem's commands join the table: a subsystem adds its header and its
// one register line below.
#include "app/all_commands.h"

#include <mutex>
#include <utility>
#include <vector>

#include "assistant/commands.h"
#include "auth/commands.h"
#include "background/commands.h"
#include "content/commands.h"
#include "content/curseforge_request.h"
#include "core/core_commands.h"
#include "download/download_log.h"
#include "install/commands.h"
#include "install/stages/launch_repair.h"
#include "launch/commands.h"
#include "launch/java_discovery.h"
#include "multiplayer/commands.h"
#include "music/commands.h"
#include "plugins/commands.h"
#include "touchbar/commands.h"
#include "updater/commands.h"

namespace orvel {

namespace {

// A state that work still running as the launcher exits may reach to its last moment, made for one
// registration and never destroyed. The list that holds it is never destroyed either, so what it
// holds stays reachable for the leak checker: it is kept, not lost.
template <class T, class... Parts>
T& kept_for_the_process(Parts&&... parts) {
    static std::mutex KEPT_MUTEX;  // guards KEPT
    static auto* const KEPT = new std::vector<void*>;
    T* made = new T(std::forward<Parts>(parts)...);
    std::lock_guard lock(KEPT_MUTEX);
    KEPT->push_back(made);
    return *made;
}

}  // namespace

void register_all_commands(CommandTable& table, Diagnostics& diagnostics, const SharedStates& states,
                           const app_folders::EnvLookup& env) {
    register_core_commands(table);
    // Where Java is looked for, in the environment start-up read: the launch's and the loaders'
    // installers' alike.
    const launch::JavaSearchPlaces java = launch::system_java_places(env);

    background::register_background_commands(table);
    touchbar::register_touchbar_commands(table, states.touchbar ? states.touchbar : std::make_shared<touchbar::BarSlot>());
    // Never destroyed: work still running as the launcher exits (an installation's task, the room
    // tool's start or stop) may note through it to its last line.
    auto& download_log = kept_for_the_process<download::DownloadLog>(diagnostics);
    install::register_install_commands(table, download_log, java);
    // Files a launch finds missing come back through the installation's own downloads; the launch
    // takes them as a function value and so never reaches the installation itself.
    const launch::RepairFactory launch_repair = [&download_log](CommandContext& ctx) {
        return install::launch_repair({ctx.events, ctx.endpoints, ctx.timings, download_log});
    };
    launch::register_launch_commands(table, diagnostics, std::make_shared<launch::GameSlot>(), java, launch_repair);
    auth::register_auth_commands(table, std::make_shared<auth::PendingSignIn>(), diagnostics);
    content::register_content_commands(table, download_log, {content::curseforge_key_variable(env), java});
    music::register_music_commands(table, diagnostics);
    assistant::register_assistant_commands(table, diagnostics);
    if (states.plugins) plugins::register_plugin_commands(table, states.plugins);
    // Never destroyed: the room daemon outlives the launcher, and its handle must not be torn down
    // after the runtime at exit.
    multiplayer::register_multiplayer_commands(table, kept_for_the_process<multiplayer::DaemonSlot>(), download_log);
    updater::register_updater_commands(table, diagnostics);
}

}  // namespace orvel
