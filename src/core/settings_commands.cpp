#include <fmt/format.h>

#include "core/app_config.h"
#include "core/app_version.h"
#include "core/core_commands.h"
#include "platform/http.h"
#include "platform/text.h"

namespace orvel {

void register_settings_commands(CommandTable& table) {
    table.add("get_app_version", RunOn::main,
              [](CommandContext&, const Args&) -> Result<Json> { return Json(APP_VERSION); });

    table.add("get_config", RunOn::task, [](CommandContext& ctx, const Args&) -> Result<Json> {
        return config_to_page_json(ctx.state.config());
    });

    // The page sends back the whole record it last read. The sign-in fields are the account code's
    // alone, so the stored ones stay whatever the page sends for them. The CurseForge key, which
    // get_config never shows, stays as stored unless the record carries `curseforge_api_key` as a
    // text: the settings page's field, trimmed, a blank one clearing the stored key. It goes to the
    // credential store, never into the settings file.
    table.add("save_config", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(raw, a.value("config"));
        auto received = config_from_json(raw);
        if (!received) return a.invalid("config", received.error().message);
        AppConfig incoming = std::move(*received);
        const Json* typed_key = member(raw, "curseforge_api_key");
        std::optional<std::string> new_key;
        const bool key_typed = typed_key != nullptr && typed_key->is_string();
        if (key_typed)
            if (std::string trimmed(trim_space(typed_key->get<std::string>())); !trimmed.empty()) new_key = std::move(trimmed);
        // Both keys go into request headers as they stand. A key the store already holds is left to
        // the request that sends it, so an older one cannot block every other save.
        auto refuse = [](const char* setting, std::string_view key) -> Result<void> {
            return http::check_header_key(setting, key).map_error([](Error e) {
                return Error{fmt::format("保存设置失败: {}", e.message)};
            });
        };
        if (incoming.ai_api_key != ctx.state.config().ai_api_key) ORVEL_CHECK(refuse("ai_api_key", incoming.ai_api_key));
        if (new_key) ORVEL_CHECK(refuse("curseforge_api_key", *new_key));
        ORVEL_CHECK(ctx.state.update_config(
            [&incoming, key_typed, &new_key](AppConfig& stored) {
                incoming.ms_refresh_token = stored.ms_refresh_token;
                incoming.ms_access_token = stored.ms_access_token;
                incoming.ms_uuid = stored.ms_uuid;
                incoming.ms_username = stored.ms_username;
                incoming.curseforge_api_key = key_typed ? new_key : stored.curseforge_api_key;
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
