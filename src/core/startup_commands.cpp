#include "core/core_commands.h"

namespace orvel {

void register_startup_commands(CommandTable& table) {
    // The earlier build's folder this start could not move into place: {path, target, cause}, or null.
    // The page tells the player once where it is; start-up keeps trying at every start.
    table.add("get_unmoved_folder", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        if (!ctx.unmoved_folder) return Json(nullptr);
        const auto& folder = *ctx.unmoved_folder;
        return Json{{"path", folder.from.string()}, {"target", folder.to.string()}, {"cause", folder.cause}};
    });
}

}  // namespace orvel
