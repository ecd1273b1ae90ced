/*
 * Connects the page's room commands to the daemon functions. Each command reads its arguments,
 * calls one operation and returns its result as JSON, stopping at the first failure. Commands that
 * talk to a running daemon take its port from the page and pass it through daemon_port first. The
 * table keeps the lambdas, which hold `slot` and `log` by reference.
 */
#include "multiplayer/commands.h"

#include "multiplayer/daemon_api.h"
#include "multiplayer/daemon_lifecycle.h"
#include "multiplayer/relay_nodes.h"

namespace orvel::multiplayer {

namespace {

// Built anew for each start or stop, so the values are those of the context at that call. Both
// commands use it and so agree on how the release and the private folder are derived.
DaemonEnvironment environment(const CommandContext& ctx, download::DownloadLog& log) {
    return DaemonEnvironment{
        .game_dir = ctx.game_dir(),
        .release = pinned_release(built_release(), ctx.endpoints.rooms),
        .endpoints = ctx.endpoints.rooms,
        .timings = ctx.timings.rooms,
        .log = log,
        .private_dir = rooms_private_dir(ctx.data_dir),
    };
}

// The page's port, once it is known to be the daemon's this process started or found: a request to
// any other loopback port would reach whatever listens there.
Result<std::uint32_t> daemon_port(DaemonSlot& slot, const Args& a) {
    ORVEL_TRY(port, a.whole("port"));
    // The check stands before the cast, so a port that fails it is neither narrowed nor used.
    ORVEL_CHECK(check_page_port(slot, port));
    return static_cast<std::uint32_t>(port);
}

}  // namespace

void register_multiplayer_commands(CommandTable& table, DaemonSlot& slot, download::DownloadLog& log) {
    table.add("terracotta_start", RunOn::task, [&slot, &log](CommandContext& ctx, const Args&) -> Result<Json> {
        // The port goes back to the page, which sends it along with later commands; daemon_port
        // then holds it against the same slot.
        ORVEL_TRY(port, terracotta_start(slot, environment(ctx, log)));
        return Json(port);
    });
    table.add("terracotta_stop", RunOn::task, [&slot, &log](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_CHECK(terracotta_stop(slot, environment(ctx, log)));
        return Json(nullptr);
    });
    table.add("terracotta_status", RunOn::task, [&slot](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(port, daemon_port(slot, a));
        // The daemon's home folder is passed along because the room code is looked up there when
        // the reply does not carry one.
        return terracotta_status(port, ctx.timings.rooms, daemon_home(ctx.data_dir));
    });
    table.add("terracotta_host", RunOn::task, [&slot, &log](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(port, daemon_port(slot, a));
        ORVEL_TRY(player, a.text("playerName"));
        ORVEL_TRY(custom, a.optional_text_list("customNodes"));
        // Runs after the arguments were read, so a bad port, name or node list ends the command
        // before the node list is put together.
        auto nodes = terracotta_merge_nodes(custom, terracotta_nodes(ctx.endpoints.rooms, ctx.timings.rooms));
        return terracotta_host(port, player, nodes, ctx.timings.rooms, log);
    });
    table.add("terracotta_join", RunOn::task, [&slot, &log](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(port, daemon_port(slot, a));
        // Here the code only has to be text; whether it names a room is left to the daemon, whose
        // refusal comes back as the join error.
        ORVEL_TRY(room, a.text("room"));
        ORVEL_TRY(player, a.text("playerName"));
        ORVEL_TRY(custom, a.optional_text_list("customNodes"));
        auto nodes = terracotta_merge_nodes(custom, terracotta_nodes(ctx.endpoints.rooms, ctx.timings.rooms));
        return terracotta_join(port, room, player, nodes, ctx.timings.rooms, log);
    });
    table.add("terracotta_back", RunOn::task, [&slot](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(port, daemon_port(slot, a));
        // The answer of the reset itself is returned, so the page learns when leaving the room
        // failed.
        return terracotta_back(port, ctx.timings.rooms);
    });
    // Takes no port and captures no slot: this command is not tied to a daemon this process knows.
    table.add("terracotta_nodes_status", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(custom, a.optional_text_list("customNodes"));
        return terracotta_nodes_status(custom, ctx.endpoints.rooms, ctx.timings.rooms, daemon_home(ctx.data_dir));
    });
}

}  // namespace orvel::multiplayer
