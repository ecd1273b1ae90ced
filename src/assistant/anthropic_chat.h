#pragma once
// The tool loop on the Anthropic Messages service: the conversation in the Messages form, up to six
// streamed passes, the read-only tools run between them.
#include <string>

#include "assistant/openai_stream.h"
#include "assistant/records.h"
#include "assistant/tool_step.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::assistant {

// The stream's state for one pass: events by their type.
class AnthropicStream {
public:
    explicit AnthropicStream(Emitter& events) : events_(events) {}
    // One data line's payload; false at "message_stop".
    bool take(std::string_view data);
    PassResult finish();  // total = input + output

private:
    struct Slot {
        std::string id, name, arguments;
    };
    Slot& slot_of(const Json& event);

    Emitter& events_;
    PassResult pass_;
    std::map<std::uint64_t, Slot> slots_;
};

// "{base}/v1/messages" with the base's trailing "/" and then every trailing "/v1" removed.
std::string anthropic_messages_address(std::string_view base);

struct AnthropicChat {
    std::string base_url;  // as stored
    std::string key;
    std::string model;
    const SortedJson& conversation;  // as the chat command built it (system messages first)
    bool used_wiki = false;
};

Result<AiChatResult> ai_chat_anthropic(const AnthropicChat& chat, ToolContext& tools,
                                       std::chrono::milliseconds chunk_wait);

}  // namespace orvel::assistant
