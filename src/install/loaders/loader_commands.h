#pragma once
#include "core/command_table.h"

namespace orvel::install {

// get_fabric_versions, get_forge_versions, get_neoforge_versions.
void register_loader_commands(CommandTable& table);

}  // namespace orvel::install
