#include "assistant/commands.h"

#include "assistant/chat.h"
#include "assistant/file_ops.h"
#include "assistant/model_list.h"
#include "assistant/path_guard.h"
#include "assistant/system_prompt.h"

namespace orvel::assistant {

void register_assistant_commands(CommandTable& table, Diagnostics& diagnostics) {
    table.add("ai_chat", RunOn::task, [&diagnostics](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(messages, decode_messages(a));
        // The settings are copied under their lock, which is released before any network work.
        const ChatSettings settings = ChatSettings::from(ctx.state.config());
        ChatEnvironment environment{ctx.game_dir(), ctx.state.config_path(), ctx.endpoints.assistant,
                                    ctx.timings.assistant, ctx.events, diagnostics, local_date_today()};
        ORVEL_TRY(result, ai_chat(messages, settings, environment));
        return to_json(result);
    });
    table.add("ai_execute_file_ops", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(ops, decode_file_ops(a));
        ORVEL_TRY(results, ai_execute_file_ops(tool_game_dir(ctx.game_dir()), ctx.state.config_path(), ops));
        return Json(results);
    });
    table.add("list_ai_models", RunOn::task, [](CommandContext& ctx, const Args& a) -> Result<Json> {
        ORVEL_TRY(base_url, a.text("baseUrl"));
        ORVEL_TRY(api_key, a.text("apiKey"));
        ORVEL_TRY(provider, a.text("provider"));
        ORVEL_TRY(models, list_ai_models({base_url, api_key, provider}, ctx.timings.assistant.models_total));
        return Json{{"models", models}};
    });
}

}  // namespace orvel::assistant
