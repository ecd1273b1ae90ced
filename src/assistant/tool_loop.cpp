#include "assistant/tool_loop.h"

#include "assistant/tool_definitions.h"

namespace orvel::assistant {

void add_pass(AiChatResult& result, const PassResult& pass) {
    result.usage.prompt_tokens += pass.usage.prompt_tokens;
    result.usage.completion_tokens += pass.usage.completion_tokens;
    result.usage.total_tokens += pass.usage.total_tokens;
    result.reply += pass.text;
}

bool take_proposals(AiChatResult& result, const PassResult& pass) {
    std::vector<AiToolCall> proposals;
    for (const auto& call : pass.tool_calls)
        if (call.name == MODIFY_FILES) proposals.push_back(call);
    if (proposals.empty()) return false;
    result.tool_calls = std::move(proposals);
    return true;
}

}  // namespace orvel::assistant
