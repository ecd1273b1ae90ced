#pragma once
// The chat command: one user question answered with the whole conversation the page keeps. It reads
// the assistant settings once, builds the model's conversation (system prompt, optional wiki text,
// the page's messages), and runs the tool loop on the OpenAI-compatible or the Anthropic service.
#include <filesystem>
#include <string>
#include <vector>

#include "assistant/records.h"
#include "core/app_config.h"
#include "platform/diagnostics.h"
#include "platform/events.h"
#include "platform/endpoints.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::assistant {

// The five assistant settings, copied once at the start of a call.
struct ChatSettings {
    bool enabled = false;
    std::string base_url, api_key, model, provider;
    static ChatSettings from(const AppConfig& config);
};

struct ChatEnvironment {
    std::filesystem::path game_dir;     // as configured (tools refuse every path when empty or relative)
    std::filesystem::path config_path;  // the settings file
    const AssistantEndpoints& endpoints;
    const AssistantTimings& timings;
    Emitter& events;
    Diagnostics& log;  // the tool calls' diagnostic lines
    std::string today;  // "%Y-%m-%d", for the system prompt
};

// Whether the settings choose the Anthropic Messages protocol: the provider "anthropic" exactly, or
// an address on the Anthropic service.
bool is_anthropic(std::string_view provider, std::string_view base_url);

Result<AiChatResult> ai_chat(const std::vector<AiChatMessage>& messages, const ChatSettings& settings,
                             const ChatEnvironment& environment);

}  // namespace orvel::assistant
