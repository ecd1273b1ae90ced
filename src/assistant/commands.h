#pragma once
#include "core/command_table.h"
#include "platform/diagnostics.h"

namespace orvel::assistant {

// ai_chat, ai_execute_file_ops, list_ai_models. The tool calls' diagnostic lines go to `diagnostics`.
void register_assistant_commands(CommandTable& table, Diagnostics& diagnostics);

}  // namespace orvel::assistant
