#pragma once
#include "main/command_table.h"

namespace orvel::assistant {

// ai_chat, ai_execute_file_ops, list_ai_models.
void register_assistant_commands(CommandTable& table);

}  // namespace orvel::assistant
