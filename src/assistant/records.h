#pragma once
// The records the assistant exchanges with the page, and its one event.
#include <cstdint>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "platform/events.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::assistant {

// One message of the conversation the page sends.
struct AiChatMessage {
    std::string role;
    std::string content;
};

// One tool call the model asked for.
struct AiToolCall {
    std::string id;  // empty when the service sent none
    std::string name;
    Json arguments;  // as parsed from the model's text
};

struct AiUsage {
    std::uint64_t prompt_tokens = 0;
    std::uint64_t completion_tokens = 0;
    std::uint64_t total_tokens = 0;
};

struct AiChatResult {
    std::string reply;  // the text of every pass, in order
    bool used_wiki = false;
    AiUsage usage;
    std::vector<AiToolCall> tool_calls;  // the modify_files proposals of the last pass
};

Json to_json(const AiToolCall& call);
Json to_json(const AiChatResult& result);

// The `messages` argument: each an object with text `role` and `content` (other keys ignored) or an
// array of exactly two texts, role first. Anything else rejects the whole call.
Result<std::vector<AiChatMessage>> decode_messages(const Args& args);

// The `ai-stream` event, sent to every window.
inline constexpr const char* AI_STREAM = "ai-stream";
// A piece of reply text ("content") or of the model's reasoning ("reasoning"); never empty.
void emit_text(Emitter& events, const char* kind, const std::string& text);
// A tool about to run, with the argument shown for it.
void emit_status(Emitter& events, const std::string& tool, const std::string& path);

}  // namespace orvel::assistant
