#pragma once
#include <memory>

#include "core/command_table.h"
#include "touchbar/presenter.h"

namespace orvel::touchbar {

// touchbar_set_progress and touchbar_update_active_items: both answer null at once, whatever the
// bar's state; the change reaches the bar in `slot` on the main thread shortly after.
void register_touchbar_commands(CommandTable& table, std::shared_ptr<BarSlot> slot);

}  // namespace orvel::touchbar
