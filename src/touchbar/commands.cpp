#include "touchbar/commands.h"

#include "touchbar/presenter.h"

namespace orvel::touchbar {

void register_touchbar_commands(CommandTable& table, std::shared_ptr<BarSlot> slot) {
    table.add("touchbar_set_progress", RunOn::task, [slot](CommandContext&, const Args& args) -> Result<Json> {
        ORVEL_TRY(progress, args.number("progress"));
        if (auto bar = slot->current()) bar->set_progress(progress);
        return Json(nullptr);
    });
    table.add("touchbar_update_active_items", RunOn::task, [slot](CommandContext&, const Args& args) -> Result<Json> {
        ORVEL_TRY(active, args.text_list("active"));
        if (auto bar = slot->current()) bar->update_active_items(std::move(active));
        return Json(nullptr);
    });
}

}  // namespace orvel::touchbar
