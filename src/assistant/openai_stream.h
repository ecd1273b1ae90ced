#pragma once
// One pass of the OpenAI-compatible tool loop: a streamed chat-completions request whose reply and
// reasoning text reach the page as it arrives, and whose tool calls come in fragments.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assistant/records.h"
#include "platform/events.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::assistant {

struct PassResult {
    std::string text;
    std::vector<AiToolCall> tool_calls;  // in slot order
    AiUsage usage;
};

// The stream's state: fed one data payload at a time, it sends the events and gathers the pass.
class OpenAiStream {
public:
    explicit OpenAiStream(Emitter& events) : events_(events) {}
    // One data line's payload; false at "[DONE]" (nothing after it is taken).
    bool take(std::string_view data);
    PassResult finish();

private:
    struct Slot {
        std::string id, name;
        std::optional<std::string> arguments;  // none until the first fragment
    };
    void take_chunk(const Json& chunk);

    Emitter& events_;
    PassResult pass_;
    std::map<std::uint64_t, Slot> slots_;
};

struct OpenAiRequest {
    std::string url;  // ".../chat/completions"
    std::string key;
    std::string model;
    const SortedJson& conversation;
    const SortedJson& tools;
};

// The request body: the conversation and tools unchanged, streaming with usage.
SortedJson openai_body(const OpenAiRequest& request);

Result<PassResult> ai_call_api_streaming(const http::Client& client, const OpenAiRequest& request,
                                         std::chrono::milliseconds chunk_wait, Emitter& events);

}  // namespace orvel::assistant
