#include "updater/commands.h"

#include <memory>

#include <unistd.h>

#include "platform/diagnostics.h"
#include "platform/request_process.h"
#include "updater/apply_gate.h"
#include "updater/prepare.h"
#include "updater/update_check.h"

namespace orvel::updater {

void register_updater_commands(CommandTable& table, Diagnostics& diagnostics) {
    table.add("check_for_updates", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        const auto& timings = ctx.timings.update;
        ServiceGet get = get_in_this_process;
        // The page checks at every start: the launcher makes the request in a child process, so the
        // window at rest keeps no TLS libraries loaded for it.
        if (!ctx.request_process_program.empty())
            get = [&](const http::ClientOptions& options, const std::string& url) {
                return http::get_in_child_process(ctx.request_process_program, options, url,
                                                  timings.check_total + timings.check_process_start);
            };
        return check_for_updates(UpdateSite::of_this_process(ctx.data_dir), ctx.endpoints.update, timings, get);
    });

    table.add("self_update_prepare", RunOn::task, [&diagnostics](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(url, args.text("url"));
        ORVEL_TRY(sha256, args.optional_text("sha256"));
        ORVEL_TRY(version, args.text("version"));
        return prepare_update(UpdateSite::of_this_process(ctx.data_dir), PrepareRequest{url, sha256, version}, ctx.events,
                              diagnostics, ctx.timings, ctx.endpoints.update);
    });

    // The helper waits for this process to end; the launcher ends shortly after starting it, through
    // the window's ordinary exit, without holding a worker while it waits. One gate for the process's
    // commands: a second apply while the first runs starts no second helper.
    auto gate = std::make_shared<ApplyGate>();
    table.add("self_update_apply", RunOn::task, [gate](CommandContext& ctx, const Args& args) -> Result<Json> {
        ORVEL_TRY(version, args.text("version"));
        ORVEL_TRY(helper, gate->start(UpdateSite::of_this_process(ctx.data_dir), version, static_cast<int>(::getpid()),
                                      ctx.timings.update));
        helper.reset();
        if (ShellServices* shell = ctx.shell) gate->quit_after(ctx.timings.update.quit_delay, [shell] { shell->quit(); });
        return Json(nullptr);
    });
}

}  // namespace orvel::updater
