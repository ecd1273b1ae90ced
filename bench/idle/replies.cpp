// What the launcher's own handlers answer, for the bare window of the idle benchmark: runs each named
// command through the launcher's command table, with the start-up the launcher does (folders,
// settings, plugin registry) under the current HOME, and writes {name: {value} or {error}}.
//
//   orvel_idle_replies OUT NAME...
#include <cstdio>
#include <fstream>

#include "app/all_commands.h"
#include "core/startup.h"
#include "platform/app_folders.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"
#include "platform/endpoints.h"
#include "platform/opener.h"
#include "platform/shell/app_context.h"
#include "platform/shell/environment.h"
#include "platform/timings.h"
#include "plugins/folder.h"
#include "plugins/registry.h"
#include "plugins/tasks.h"
#include "tezli/timers.h"

namespace {

using namespace orvel;

struct Silent final : Emitter {
    void emit(const std::string&, const Json&) override {}
};

class NoOpener final : public Opener {
public:
    Result<void> open(const std::string&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT NAME...\n", argv[0]);
        return 2;
    }
    auto state = start_core(startup_folders(app_folders::process_env()), standard_error(), system_credential_store());
    SharedStates states;
    const std::string app_id = CREDENTIAL_SERVICE;
    auto app_data = shell::app_data_dir(shell::process_env());
    auto plugin_root = plugins::plugins_root(app_data, shell::process_env()("XDG_RUNTIME_DIR"), app_id);
    states.plugins = std::make_shared<plugins::PluginRegistryState>(
        plugin_root, plugins::plugin_host(std::make_shared<NoOpener>(), tezli::runtime_timers()), standard_error());
    Silent events;
    NoOpener opener;
    Endpoints endpoints;
    CommandContext context{*state, events, opener, endpoints, production_timings()};
    context.app_data_dir = app_data;
    CommandTable table;
    register_all_commands(table, standard_error(), states, app_folders::process_env());

    Json out = Json::object();
    for (int i = 2; i < argc; ++i) {
        auto answer = dispatch(table, argv[i], Json::object(), context);
        out[argv[i]] = answer ? Json{{"value", *answer}} : Json{{"error", answer.error().message}};
    }
    std::ofstream(argv[1]) << out.dump(2) << "\n";
    std::fflush(stderr);
    std::_Exit(0);  // tasks of the runtime may still hold the state
}
