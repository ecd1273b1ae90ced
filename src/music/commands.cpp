#include "music/commands.h"

#include "music/import.h"
#include "music/library.h"
#include "music/names.h"
#include "platform/runtime.h"

namespace orvel::music {

namespace {

Json import_json(const ImportResult& r) { return {{"imported", r.imported}, {"skipped", r.skipped}}; }

}  // namespace

// Folder reading, copies and removals are long file work: each runs on the blocking pool.
void register_music_commands(CommandTable& table, Diagnostics& diagnostics) {
    table.add("music_list", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(root, music_root(ctx.app_data_dir));
        return runtime::run_blocking([&] { return list_library(root); }).map([](const auto& list) { return to_json(list); });
    });
    table.add("music_import_paths", RunOn::task, [&diagnostics](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(playlist, a.text("playlist"));
        ORVEL_TRY(paths, a.text_list("paths"));
        ORVEL_TRY(root, music_root(ctx.app_data_dir));
        return runtime::run_blocking([&] { return import_paths(root, playlist, paths, diagnostics); }).map(import_json);
    });
    table.add("music_import_folder", RunOn::task, [&diagnostics](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(folder, a.text("folder"));
        ORVEL_TRY(root, music_root(ctx.app_data_dir));
        return runtime::run_blocking([&] { return import_folder(root, folder, diagnostics); }).map(import_json);
    });
    table.add("music_remove_song", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(playlist, a.text("playlist"));
        ORVEL_TRY(filename, a.text("filename"));
        ORVEL_TRY(root, music_root(ctx.app_data_dir));
        return runtime::run_blocking([&] { return remove_song(root, playlist, filename); }).map([] { return Json(nullptr); });
    });
    table.add("music_delete_playlist", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(playlist, a.text("playlist"));
        ORVEL_TRY(root, music_root(ctx.app_data_dir));
        return runtime::run_blocking([&] { return delete_playlist(root, playlist); }).map([] { return Json(nullptr); });
    });
}

}  // namespace orvel::music
