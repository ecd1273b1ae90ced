#include "install/commands.h"

#include "download/chunked_download.h"
#include "install/loaders/loader_commands.h"
#include "install/game_installation.h"
#include "install/versions/catalogue.h"
#include "install/versions/local_versions.h"
#include "install/versions/version_admin.h"

namespace orvel::install {

void register_install_commands(CommandTable& table, download::DownloadLog& log, InstallerJava java) {
    table.add("get_versions", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(items, official_versions(ctx.endpoints.install, ctx.timings.install));
        Json out = Json::array();
        for (const auto& item : items) out.push_back(to_json(item));
        return out;
    });
    table.add("get_local_versions", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(versions, local_versions(ctx.game_dir()));
        Json out = Json::array();
        for (const auto& version : versions) out.push_back(to_json(version));
        return out;
    });
    table.add("get_taken_version_names", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(names, taken_version_names(ctx.game_dir()));
        return Json(names);
    });
    table.add("download_game", RunOn::task, [&log, java](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(raw, args.value("config"));
        auto config = download_config_from_json(raw);
        if (!config) return args.invalid("config", config.error().message);
        InstallServices services{ctx.state, ctx.events, ctx.endpoints, ctx.timings, log, java};
        ORVEL_CHECK(install_game(services, *config));
        return Json(nullptr);
    });
    table.add("cancel_download", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ctx.state.cancel_flag().store(true, std::memory_order_release);
        return Json(nullptr);
    });
    table.add("rename_version", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(old_name, args.text("oldName"));
        ORVEL_TRY(new_name, args.text("newName"));
        ORVEL_CHECK(rename_version(ctx.game_dir(), old_name, new_name));
        return Json(nullptr);
    });
    table.add("delete_version", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(name, args.text("name"));
        ORVEL_CHECK(delete_version(ctx.game_dir(), name));
        return Json(nullptr);
    });
    table.add("download_file", RunOn::task, [&log](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(url, args.text("url"));
        ORVEL_TRY(save_path, args.text("savePath"));
        ORVEL_TRY(saved, download::download_file(ctx.events, log, ctx.timings.install, url, save_path));
        return Json(saved);
    });
    // get_fabric_versions, get_forge_versions and get_neoforge_versions, beside the loader code.
    register_loader_commands(table);
}

}  // namespace orvel::install
