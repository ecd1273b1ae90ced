#pragma once
#include "main/command_table.h"

namespace orvel::multiplayer {

// terracotta_start, terracotta_stop, terracotta_status, terracotta_host, terracotta_join,
// terracotta_back, terracotta_nodes_status.
void register_multiplayer_commands(CommandTable& table);

}  // namespace orvel::multiplayer
