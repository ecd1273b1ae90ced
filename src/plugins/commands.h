#pragma once
// The eight plugin commands, all working on the one registry that start-up creates.
#include <memory>

#include "core/command_table.h"
#include "plugins/registry.h"

namespace orvel::plugins {

void register_plugin_commands(CommandTable& table, std::shared_ptr<PluginRegistryState> state);

}  // namespace orvel::plugins
