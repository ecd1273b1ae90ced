#pragma once
#include "main/command_table.h"

namespace orvel::updater {

// check_for_updates, self_update_prepare, self_update_apply.
void register_updater_commands(CommandTable& table);

}  // namespace orvel::updater
