#include "background/commands.h"

#include "background/media.h"
#include "core/command_table.h"
#include "platform/json.h"

namespace orvel::background {

void register_background_commands(CommandTable& table) {
    table.add("save_background_image", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(data, a.text("base64Data"));
        ORVEL_TRY(file_name, a.text("fileName"));
        ORVEL_TRY(stored, save_image(ctx.data_dir, data, file_name));
        return Json(stored);
    });
    table.add("import_background_media", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(source, a.text("sourcePath"));
        ORVEL_TRY(stored, import_media(ctx.data_dir, source));
        return Json(stored);
    });
    table.add("remove_background_image", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(path, a.text("path"));
        ORVEL_CHECK(remove_image(ctx.data_dir, path));
        return Json(nullptr);
    });
}

}  // namespace orvel::background
