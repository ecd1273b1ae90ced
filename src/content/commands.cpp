#include "content/commands.h"

#include <memory>

#include "content/mod_install.h"
#include "content/modpack_archive.h"
#include "content/modpack_install.h"
#include "content/modrinth_client.h"
#include "content/mods_folder.h"
#include "content/search.h"

namespace orvel::content {

namespace {

using Setup = std::shared_ptr<const ContentSetup>;

ContentEnvironment environment(const CommandContext& ctx, download::DownloadLog& log, const CurseForgeKeys& keys,
                               const Setup& setup) {
    return ContentEnvironment{ctx.state, ctx.events, ctx.endpoints, ctx.timings, log, keys, setup->installer_java};
}

// The CurseForge keys of one command: the variable read at start-up, the settings of its context.
CurseForgeKeys keys_of(const CommandContext& ctx, const Setup& setup) {
    return CurseForgeKeys{ctx.state, setup->curseforge_key_variable};
}

Result<SearchQuery> search_query(const Args& args, bool with_loader) {
    SearchQuery query;
    ORVEL_TRY(text, args.text("query"));
    query.query = std::move(text);
    if (with_loader) {
        ORVEL_TRY(loader, args.text("loader"));
        query.loader = std::move(loader);
    }
    ORVEL_TRY(mc_version, args.text("mcVersion"));
    query.mc_version = std::move(mc_version);
    ORVEL_TRY(offset, args.whole("offset"));
    ORVEL_TRY(limit, args.whole("limit"));
    query.offset = offset;
    query.limit = limit;
    return query;
}

void add_pack_commands(CommandTable& table, download::DownloadLog& log, const Setup& setup, PackKind kind,
                       const char* search_name, const char* install_name) {
    table.add(search_name, RunOn::task, [kind](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(query, search_query(args, false));
        ORVEL_TRY(client, modrinth_client(ctx.timings.content));
        ORVEL_TRY(hits, search_packs(client, ctx.endpoints.content, kind, query));
        return to_json(hits);
    });
    table.add(install_name, RunOn::task, [kind, &log, setup](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(project_id, args.text("projectId"));
        ORVEL_TRY(version_name, args.text("versionName"));
        const auto keys = keys_of(ctx, setup);
        ORVEL_TRY(result, install_pack(environment(ctx, log, keys, setup), kind, project_id, version_name));
        return to_json(result);
    });
}

// The mods folder of the command's `version`.
Result<std::filesystem::path> mods_of(CommandContext& ctx, const Args& args) {
    ORVEL_TRY(version, args.text("version"));
    return mods_folder(ctx.game_dir(), version);
}

}  // namespace

void register_content_commands(CommandTable& table, download::DownloadLog& log, ContentSetup held) {
    const Setup setup = std::make_shared<const ContentSetup>(std::move(held));
    table.add("search_mods", RunOn::task, [setup](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(query, search_query(args, true));
        ORVEL_TRY(source, args.text("source"));
        ORVEL_TRY(client, modrinth_client(ctx.timings.content));
        auto hits = source == "curseforge" ? search_curseforge_mods(keys_of(ctx, setup), client, ctx.endpoints.content, query)
                                           : search_modrinth_mods(client, ctx.endpoints.content, query);
        if (!hits) return tl::unexpected(hits.error());
        return to_json(*hits);
    });
    table.add("check_mod_support", RunOn::task, [&log, setup](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(project_id, args.text("projectId"));
        ORVEL_TRY(version_name, args.text("versionName"));
        ORVEL_TRY(source, args.text("source"));
        const auto keys = keys_of(ctx, setup);
        ORVEL_TRY(info, check_mod_support(environment(ctx, log, keys, setup), project_id, version_name, source));
        return to_json(info);
    });
    table.add("install_mod", RunOn::task, [&log, setup](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(project_id, args.text("projectId"));
        ORVEL_TRY(version_name, args.text("versionName"));
        ORVEL_TRY(source, args.text("source"));
        const auto keys = keys_of(ctx, setup);
        ORVEL_TRY(result, install_mod(environment(ctx, log, keys, setup), project_id, version_name, source));
        return to_json(result);
    });
    add_pack_commands(table, log, setup, PackKind::resource, "search_resource_packs", "install_resource_pack");
    add_pack_commands(table, log, setup, PackKind::shader, "search_shader_packs", "install_shader_pack");

    table.add("list_mods", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(mods, mods_of(ctx, args));
        Json out = Json::array();
        for (const auto& mod : list_mod_files(mods)) out.push_back(to_json(mod));
        return out;
    });
    table.add("toggle_mod", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(mods, mods_of(ctx, args));
        ORVEL_TRY(file_name, args.text("fileName"));
        ORVEL_TRY(enabled, args.boolean("enabled"));
        ORVEL_CHECK(toggle_mod_file(mods, file_name, enabled));
        return Json(nullptr);
    });
    table.add("delete_mod", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(mods, mods_of(ctx, args));
        ORVEL_TRY(file_name, args.text("fileName"));
        ORVEL_CHECK(delete_mod_file(mods, file_name));
        return Json(nullptr);
    });
    table.add("open_mods_folder", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(mods, mods_of(ctx, args));
        ORVEL_CHECK(open_mods_folder(mods, ctx.opener));
        return Json(nullptr);
    });

    table.add("inspect_modpack", RunOn::task, [](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(path, args.text("path"));
        ORVEL_TRY(info, parse_modpack_index(path));
        return to_json(info);
    });
    table.add("install_modpack", RunOn::task, [&log, setup](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(path, args.text("path"));
        ORVEL_TRY(custom_name, args.text("customVersionName"));
        const auto keys = keys_of(ctx, setup);
        ORVEL_TRY(name, install_modpack(environment(ctx, log, keys, setup), path, custom_name));
        return Json(name);
    });
}

}  // namespace orvel::content
