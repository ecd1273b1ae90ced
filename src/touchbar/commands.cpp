#include "touchbar/commands.h"

#include "touchbar/presenter.h"

namespace orvel::touchbar {

void register_touchbar_commands(CommandTable& table) {
    table.add("touchbar_set_progress", RunOn::task, [](CommandContext&, const Args& args) -> Result<Json> {
        ORVEL_TRY(progress, args.number("progress"));
        if (auto bar = current()) bar->set_progress(progress);
        return Json(nullptr);
    });
    table.add("touchbar_update_active_items", RunOn::task, [](CommandContext&, const Args& args) -> Result<Json> {
        ORVEL_TRY(active, args.text_list("active"));
        if (auto bar = current()) bar->update_active_items(std::move(active));
        return Json(nullptr);
    });
}

}  // namespace orvel::touchbar
