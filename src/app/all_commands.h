#pragma once
#include <memory>

#include "core/command_table.h"
#include "platform/app_folders.h"
#include "platform/diagnostics.h"

namespace orvel {

namespace plugins {
class PluginRegistryState;
}
namespace touchbar {
class BarSlot;
}

// The shared states that start-up creates beside AppState and hands to the commands that use them.
struct SharedStates {
    std::shared_ptr<plugins::PluginRegistryState> plugins;  // the registry of loaded plugins
    std::shared_ptr<touchbar::BarSlot> touchbar;            // the bar the window sets up; none: a bar of its own
};

// Every subsystem's page commands: the core's and those of each subsystem built into this executable.
// Every subsystem that says something for the program's reader says it to `diagnostics`; what a
// subsystem takes from the process environment it is given here from `env` (start-up's one lookup),
// read once: the CurseForge key variables.
void register_all_commands(CommandTable& table, Diagnostics& diagnostics, const SharedStates& states,
                           const app_folders::EnvLookup& env);

}  // namespace orvel
