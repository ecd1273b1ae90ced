#include "assistant/chat.h"

#include <fmt/format.h>

#include "assistant/anthropic_chat.h"
#include "assistant/openai_stream.h"
#include "assistant/path_guard.h"
#include "assistant/stream_request.h"
#include "assistant/system_prompt.h"
#include "assistant/text.h"
#include "assistant/tool_definitions.h"
#include "assistant/tool_loop.h"
#include "assistant/tool_step.h"
#include "assistant/wiki.h"
#include "platform/http.h"
#include "platform/text.h"

namespace orvel::assistant {

namespace {

// Questions longer than this are not looked up in the wiki (characters).
constexpr std::size_t WIKI_QUERY_LIMIT = 299;
constexpr std::string_view ANTHROPIC_DOMAIN = "anthropic.com";

SortedJson text_message(const std::string& role, const std::string& content) {
    return {{"role", role}, {"content", content}};
}

Result<AiChatResult> openai_loop(const ChatSettings& settings, SortedJson conversation, bool used_wiki,
                                 ToolContext& tools, const ChatEnvironment& environment) {
    const SortedJson tool_list = ai_openai_tools();
    const std::string address = std::string(without_trailing_slashes(settings.base_url)) + "/chat/completions";
    AiChatResult result;
    result.used_wiki = used_wiki;
    for (int pass_number = 0; pass_number < MAX_PASSES; ++pass_number) {
        ORVEL_TRY(pass, ai_call_api_streaming(tools.client,
                                              {address, settings.api_key, settings.model, conversation, tool_list},
                                              environment.timings.chunk_wait, environment.events));
        add_pass(result, pass);
        if (pass.tool_calls.empty()) break;
        for (const auto& call : pass.tool_calls)
            if (call.id.empty()) return fail("AI 工具调用数据异常，请重试");
        if (take_proposals(result, pass)) break;

        SortedJson calls = SortedJson::array();
        for (const auto& call : pass.tool_calls)
            calls.push_back({{"id", call.id},
                             {"type", "function"},
                             {"function", {{"name", call.name}, {"arguments", dump_compact(call.arguments)}}}});
        // The reply so far, not this pass's text alone: what the model has said in this call.
        conversation.push_back({{"role", "assistant"}, {"content", result.reply}, {"tool_calls", std::move(calls)}});
        for (const auto& call : pass.tool_calls)
            conversation.push_back({{"role", "tool"}, {"tool_call_id", call.id}, {"content", run_tool_call(call, tools)}});
    }
    return result;
}

}  // namespace

ChatSettings ChatSettings::from(const AppConfig& config) {
    return {config.ai_enabled, config.ai_base_url, config.ai_api_key, config.ai_model, config.ai_provider};
}

bool is_anthropic(std::string_view provider, std::string_view base_url) {
    return provider == "anthropic" || base_url.find(ANTHROPIC_DOMAIN) != std::string_view::npos;
}

Result<AiChatResult> ai_chat(const std::vector<AiChatMessage>& messages, const ChatSettings& settings,
                             const ChatEnvironment& environment) {
    if (!settings.enabled) return fail("AI 助手未开启，请先在设置中配置并启用");
    if (settings.api_key.empty()) return fail("未配置 AI API Key，请先在设置中填写");
    // A key an older version stored gets the check a saved key gets: a control character would go out
    // in the header (CR and LF split it, others make the service answer 400).
    if (!http::check_header_key("ai_api_key", settings.api_key))
        return fail(fmt::format("请求 AI 服务失败: {} 含有换行符或控制字符，请在设置中重新填写", "ai_api_key"));

    SortedJson conversation = SortedJson::array();
    conversation.push_back(text_message("system", ai_system_prompt(environment.endpoints, environment.today)));

    bool used_wiki = false;
    const AiChatMessage* last_user = nullptr;
    for (const auto& message : messages)
        if (message.role == "user") last_user = &message;
    if (last_user && char_count(utf8_lossy(last_user->content)) <= WIKI_QUERY_LIMIT) {
        const std::string wiki = ai_wiki_context(environment.endpoints,
                                                 wiki_context_client(environment.timings.wiki_total), last_user->content);
        if (!wiki.empty()) {
            used_wiki = true;
            conversation.push_back(
                text_message("system", "以下是用户问题相关的 Minecraft Wiki 参考资料，请优先依据它们回答：\n" + wiki));
        }
    }
    for (const auto& message : messages) conversation.push_back(text_message(message.role, message.content));

    const http::Client client = chat_client(environment.timings.chat_total);
    ToolContext tools{tool_game_dir(environment.game_dir), environment.config_path, client, environment.endpoints,
                      environment.events, environment.log};

    if (is_anthropic(settings.provider, settings.base_url))
        return ai_chat_anthropic({settings.base_url, settings.api_key, settings.model, conversation, used_wiki}, tools,
                                 environment.timings.chunk_wait);
    return openai_loop(settings, std::move(conversation), used_wiki, tools, environment);
}

}  // namespace orvel::assistant
