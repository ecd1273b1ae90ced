#include "assistant/records.h"

#include <fmt/format.h>

namespace orvel::assistant {

Json to_json(const AiToolCall& call) {
    return Json{{"id", call.id}, {"name", call.name}, {"arguments", call.arguments}};
}

Json to_json(const AiChatResult& result) {
    Json calls = Json::array();
    for (const auto& call : result.tool_calls) calls.push_back(to_json(call));
    return Json{{"reply", result.reply},
                {"usedWiki", result.used_wiki},
                {"usage",
                 {{"promptTokens", result.usage.prompt_tokens},
                  {"completionTokens", result.usage.completion_tokens},
                  {"totalTokens", result.usage.total_tokens}}},
                {"toolCalls", std::move(calls)}};
}

Result<std::vector<AiChatMessage>> decode_messages(const Args& args) {
    ORVEL_TRY(raw, args.value("messages"));
    if (!raw.is_array()) return args.invalid("messages", "应为消息数组");
    std::vector<AiChatMessage> messages;
    messages.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const Json& item = raw[i];
        auto bad = [&](std::string_view why) { return args.invalid("messages", fmt::format("第 {} 条消息{}", i + 1, why)); };
        if (item.is_array()) {
            if (item.size() != 2) return bad("应为 [role, content] 两项");
            if (!item[0].is_string() || !item[1].is_string()) return bad("的 role 和 content 应为文本");
            messages.push_back({item[0].get<std::string>(), item[1].get<std::string>()});
            continue;
        }
        if (!item.is_object()) return bad("应为对象");
        for (const char* key : {"role", "content"}) {
            if (!item.contains(key)) return bad(fmt::format("缺少字段 `{}`", key));
            if (!item.at(key).is_string()) return bad(fmt::format("的字段 `{}` 应为文本", key));
        }
        messages.push_back({item.at("role").get<std::string>(), item.at("content").get<std::string>()});
    }
    return messages;
}

void emit_text(Emitter& events, const char* kind, const std::string& text) {
    events.emit(AI_STREAM, Json{{"kind", kind}, {"text", text}});
}

void emit_status(Emitter& events, const std::string& tool, const std::string& path) {
    events.emit(AI_STREAM, Json{{"kind", "status"}, {"tool", tool}, {"path", path}});
}

}  // namespace orvel::assistant
