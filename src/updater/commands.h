#pragma once
#include "core/command_table.h"
#include "platform/diagnostics.h"

namespace orvel::updater {

// check_for_updates, self_update_prepare, self_update_apply. The preparation's diagnostic lines go
// to `diagnostics`.
void register_updater_commands(CommandTable& table, Diagnostics& diagnostics);

}  // namespace orvel::updater
