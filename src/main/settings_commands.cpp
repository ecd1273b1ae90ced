#include "main/app_config.h"
#include "main/app_version.h"
#include "main/core_commands.h"

namespace orvel {

void register_settings_commands(CommandTable& table) {
    table.add("get_app_version", RunOn::main,
              [](CommandContext&, const Args&) -> Result<Json> { return Json(APP_VERSION); });

    table.add("get_config", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        return config_to_page_json(ctx.state.config());
    });

    // The page sends back the whole record it last read. The sign-in fields are the account code's
    // alone, so the stored ones stay whatever the page sends for them.
    table.add("save_config", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(raw, a.value("config"));
        auto received = config_from_json(raw);
        if (!received) return a.invalid("config", received.error().message);
        AppConfig incoming = std::move(*received);
        ORVEL_CHECK(ctx.state.update_config(
            [&incoming](AppConfig& stored) {
                incoming.ms_refresh_token = stored.ms_refresh_token;
                incoming.ms_access_token = stored.ms_access_token;
                incoming.ms_uuid = stored.ms_uuid;
                incoming.ms_username = stored.ms_username;
                stored = std::move(incoming);
            },
            SettingsFolder::create));
        return Json(nullptr);
    });

    // Unlike save_config this does not create the settings folder: a missing folder is the write's error.
    table.add("mark_changelog_seen", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(version, a.text("version"));
        ORVEL_CHECK(ctx.state.update_config([&version](AppConfig& c) { c.last_seen_version = version; }));
        return Json(nullptr);
    });
}

}  // namespace orvel
