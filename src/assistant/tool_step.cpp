#include "assistant/tool_step.h"

#include <fmt/format.h>

#include "assistant/file_tools.h"
#include "assistant/text.h"
#include "assistant/tool_definitions.h"
#include "assistant/wiki.h"

namespace orvel::assistant {

namespace {

Result<std::string> run_by_name(const AiToolCall& call, ToolContext& context) {
    if (call.name == READ_FILE) return exec_read_file(context.game_dir, context.config_path, call.arguments);
    if (call.name == LIST_DIR) return exec_list_dir(context.game_dir, call.arguments);
    if (call.name == WEB_SEARCH) {
        // The wiki is no key holder: its search may follow redirects where the chat's own requests
        // may not.
        http::ClientOptions options = context.client.options();
        options.follow_redirects = true;
        return exec_web_search(context.endpoints, http::Client(options), text_or_empty(call.arguments, "query"));
    }
    return fail(fmt::format("未知工具: {}", call.name));
}

}  // namespace

std::string run_tool_call(const AiToolCall& call, ToolContext& context) {
    const std::string shown = text_or_empty(call.arguments, call.name == WEB_SEARCH ? "query" : "path");
    emit_status(context.events, call.name, shown);
    auto outcome = run_by_name(call, context);
    std::string result = outcome ? std::move(*outcome) : fmt::format("错误: {}", outcome.error().message);
    context.log.say(
        fmt::format("[ai-tool] {} {} -> {}\n", call.name, dump_compact(call.arguments), truncate_str(result, 300)));
    return result;
}

}  // namespace orvel::assistant
