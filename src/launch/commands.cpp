/*
 * Connects the launch commands to the functions that do the work: each handler decodes its
 * arguments, calls one or two functions and turns the result into JSON. The handlers share the
 * game slot, through which a launch and the running query see the same state. Work that reads
 * files or starts the game is registered to run as a task; the running query, a single atomic
 * read, runs on the main side.
 */
#include "launch/commands.h"

#include <fmt/format.h>

#include "launch/crash_report.h"
#include "launch/game_process.h"
#include "launch/java_discovery.h"
#include "launch/launch_version.h"
#include "launch/offline_identity.h"
#include "version/chain.h"

namespace orvel::launch {

namespace {

// Version and username are required, the other two optional. Without `maxMemory` the field keeps
// the value LaunchRequest gives it.
Result<LaunchRequest> decode_launch(const Args& a) {
    LaunchRequest request;
    ORVEL_TRY(version, a.text("version"));
    ORVEL_TRY(username, a.text("username"));
    ORVEL_TRY(java_path, a.optional_text("javaPath"));
    ORVEL_TRY(max_memory, a.optional_whole("maxMemory"));
    request.version = std::move(version);
    request.username = std::move(username);
    request.java_path = std::move(java_path);
    // The decoder admits only unsigned 32-bit whole numbers.
    if (max_memory) request.max_memory = static_cast<std::uint32_t>(*max_memory);
    return request;
}

}  // namespace

void register_launch_commands(CommandTable& table, Diagnostics& diagnostics, std::shared_ptr<GameSlot> game,
                              JavaSearchPlaces java, RepairFactory repair) {
    // `diagnostics` is captured by reference and so must outlive the table. The slot, the search
    // places and the repair factory are copied into the handler, which may run long after
    // registration has returned.
    table.add("launch_game", RunOn::task, [&diagnostics, game, java, repair](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(request, decode_launch(a));
        // `find_java` refers to the handler's own copy of `java`, so it must not be called once
        // the handler is gone. The factory is tested before the call because calling an empty
        // std::function throws.
        LaunchEnvironment environment{
            .game_dir = ctx.game_dir(),
            .config = ctx.state.config(),
            .events = ctx.events,
            .timings = ctx.timings.launch,
            .log = diagnostics,
            .game = game,
            .find_java = [&java] { return find_java_paths(java); },
            .has_window = pid_has_visible_window,
            .repair = repair ? repair(ctx) : LaunchRepair{},
        };
        ORVEL_CHECK(launch_game(request, environment));
        return Json(nullptr);
    });
    table.add("is_game_running", RunOn::main, [game](CommandContext&, const Args&) -> Result<Json> {
        return Json(game->running.load(std::memory_order_acquire));
    });
    table.add("open_crash_log_file", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(file, choose_crash_file(ctx.game_dir()));
        if (auto opened = ctx.opener.open(file.path.string()); !opened) {
            // The format string is picked at run time, so fmt cannot check it during compilation
            // and needs fmt::runtime; both choices must keep exactly one placeholder.
            const char* what = file.kind == CrashFileKind::crash_report ? "打开崩溃日志失败: {}" : "打开游戏日志失败: {}";
            return fail(fmt::format(fmt::runtime(what), opened.error().message));
        }
        return Json(nullptr);
    });
    // The file is chosen anew here, so it can differ from the one open_crash_log_file opened if a
    // newer report has appeared in between.
    table.add("parse_crash_report", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(file, choose_crash_file(ctx.game_dir()));
        ORVEL_TRY(info, analyse_crash_file(file));
        return to_json(info);
    });
    table.add("get_java_paths", RunOn::task, [java](CommandContext&, const Args&) -> Result<Json> {
        return Json(find_java_paths(java));
    });
    table.add("get_required_java", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(version, a.text("version"));
        // An installed version's documents say what it needs; an id alone, what its game version does.
        if (auto chain = orvel::version::read_version_chain(ctx.game_dir(), version)) return Json(java_needed(*chain));
        // Reached when the chain cannot be read, for instance for a version not installed; that
        // failure is not reported to the caller.
        return Json(required_java(version));
    });
    table.add("get_offline_uuid", RunOn::task, [](CommandContext&, const Args& a) -> Result<Json> {
        ORVEL_TRY(username, a.text("username"));
        ORVEL_TRY(info, offline_uuid_info(username));
        return to_json(info);
    });
}

}  // namespace orvel::launch
