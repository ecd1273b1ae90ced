#include "auth/commands.h"

#include "auth/device_sign_in.h"
#include "auth/stored_sign_in.h"

namespace orvel::auth {

void register_auth_commands(CommandTable& table, std::shared_ptr<PendingSignIn> pending, Diagnostics& diagnostics,
                            std::string client_id) {
    auto setup = [client_id](CommandContext& ctx) { return AccountSetup{ctx.endpoints, ctx.timings, client_id}; };

    table.add("start_device_auth", RunOn::task, [setup, pending](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(result, start_device_auth(*pending, ctx.opener, ctx.timings.core.opener_limit, setup(ctx)));
        return to_json(result);
    });
    table.add("poll_device_auth", RunOn::task, [setup, pending](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(result, poll_device_auth(ctx.state, *pending, setup(ctx)));
        return to_json(result);
    });
    table.add("check_auth_status", RunOn::task, [setup](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_TRY(result, check_auth_status(ctx.state, setup(ctx)));
        return to_json(result);
    });
    table.add("logout", RunOn::task, [&diagnostics](CommandContext& ctx, const Args&) -> Result<Json> {
        ORVEL_CHECK(logout(ctx.state, diagnostics));
        return Json(nullptr);
    });
}

}  // namespace orvel::auth
