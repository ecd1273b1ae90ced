#pragma once
#include "core/command_table.h"

namespace orvel::touchbar {

// touchbar_set_progress and touchbar_update_active_items: both answer null at once, whatever the
// bar's state; the change reaches the bar on the main thread shortly after.
void register_touchbar_commands(CommandTable& table);

}  // namespace orvel::touchbar
