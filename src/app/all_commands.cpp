// The one place where every subsystem's commands join the table. The top-level CMakeLists defines
// ORVEL_HAS_<SUBSYSTEM>=1 for each subsystem folder that is built. A subsystem adds its header and
// its one register line below, inside its own guard, once its handlers are really built; until
// then its names are rejected like unknown ones ("Command {name} not found").
#include "app/all_commands.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/core_commands.h"

#if ORVEL_HAS_BACKGROUND
#include "background/commands.h"
#endif
#if ORVEL_HAS_TOUCHBAR
#include "touchbar/commands.h"
#endif
#if ORVEL_HAS_DOWNLOAD
#include "download/download_log.h"
#endif
#if ORVEL_HAS_INSTALL
#include "install/commands.h"
#include "install/stages/launch_repair.h"
#endif
#if ORVEL_HAS_LAUNCH
#include "launch/commands.h"
#include "launch/java_discovery.h"
#endif
#if ORVEL_HAS_AUTH
#include "auth/commands.h"
#endif
#if ORVEL_HAS_CONTENT
#include "content/commands.h"
#include "content/curseforge_request.h"
#endif
#if ORVEL_HAS_MUSIC
#include "music/commands.h"
#endif
#if ORVEL_HAS_ASSISTANT
#include "assistant/commands.h"
#endif
#if ORVEL_HAS_PLUGINS
#include "plugins/commands.h"
#endif
#if ORVEL_HAS_MULTIPLAYER
#include "multiplayer/commands.h"
#endif
#if ORVEL_HAS_UPDATER
#include "updater/commands.h"
#endif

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
#if ORVEL_HAS_LAUNCH
    // Where Java is looked for, in the environment start-up read: the launch's and the loaders'
    // installers' alike.
    const launch::JavaSearchPlaces java = launch::system_java_places(env);
#endif

#if ORVEL_HAS_BACKGROUND
    background::register_background_commands(table);
#endif
#if ORVEL_HAS_TOUCHBAR
    touchbar::register_touchbar_commands(table, states.touchbar ? states.touchbar : std::make_shared<touchbar::BarSlot>());
#endif
#if ORVEL_HAS_DOWNLOAD
    // Never destroyed: work still running as the launcher exits (an installation's task, the room
    // tool's start or stop) may note through it to its last line.
    auto& download_log = kept_for_the_process<download::DownloadLog>(diagnostics);
#endif
#if ORVEL_HAS_INSTALL
    install::register_install_commands(table, download_log, java);
#endif
#if ORVEL_HAS_LAUNCH
    launch::RepairFactory launch_repair = nullptr;
#if ORVEL_HAS_INSTALL
    // Files a launch finds missing come back through the installation's own downloads; the launch
    // takes them as a function value and so never reaches the installation itself.
    launch_repair = [&download_log](CommandContext& ctx) {
        return install::launch_repair({ctx.events, ctx.endpoints, ctx.timings, download_log});
    };
#endif
    launch::register_launch_commands(table, diagnostics, std::make_shared<launch::GameSlot>(), java, launch_repair);
#endif
#if ORVEL_HAS_AUTH
    auth::register_auth_commands(table, std::make_shared<auth::PendingSignIn>(), diagnostics);
#endif
#if ORVEL_HAS_CONTENT
    content::register_content_commands(table, download_log, {content::curseforge_key_variable(env), java});
#endif
#if ORVEL_HAS_MUSIC
    music::register_music_commands(table, diagnostics);
#endif
#if ORVEL_HAS_ASSISTANT
    assistant::register_assistant_commands(table, diagnostics);
#endif
#if ORVEL_HAS_PLUGINS
    if (states.plugins) plugins::register_plugin_commands(table, states.plugins);
#endif
#if ORVEL_HAS_MULTIPLAYER
    // Never destroyed: the room daemon outlives the launcher, and its handle must not be torn down
    // after the runtime at exit.
    multiplayer::register_multiplayer_commands(table, kept_for_the_process<multiplayer::DaemonSlot>(), download_log);
#endif
#if ORVEL_HAS_UPDATER
    updater::register_updater_commands(table, diagnostics);
#endif
}

}  // namespace orvel
