#pragma once
// The step both chat loops run for every read-only tool call: the status event, the tool chosen by
// its exact name, the result text for the model, and one diagnostic line.
#include <filesystem>
#include <string>

#include "assistant/records.h"
#include "platform/diagnostics.h"
#include "platform/events.h"
#include "platform/endpoints.h"
#include "platform/http.h"

namespace orvel::assistant {

struct ToolContext {
    std::filesystem::path game_dir;     // from tool_game_dir (empty: every file tool refuses)
    std::filesystem::path config_path;  // the settings file, never a tool's target
    const http::Client& client;         // the chat call's client, for web_search
    const AssistantEndpoints& endpoints;
    Emitter& events;
    Diagnostics& log;  // "[ai-tool] name arguments -> result" for every call
};

// The result text for the model; a failing tool or an unknown name gives "错误: {}". Never fails.
std::string run_tool_call(const AiToolCall& call, ToolContext& context);

}  // namespace orvel::assistant
