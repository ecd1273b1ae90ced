#pragma once
#include "main/command_table.h"

namespace orvel {

// Every subsystem's page commands: the core's and those of each subsystem built into this executable.
void register_all_commands(CommandTable& table);

}  // namespace orvel
