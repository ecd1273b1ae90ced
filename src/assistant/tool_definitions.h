#pragma once
// The four tools offered to the model, in both wire forms. Their texts are the same in both.
#include "platform/json.h"

namespace orvel::assistant {

inline constexpr const char* LIST_DIR = "list_dir";
inline constexpr const char* READ_FILE = "read_file";
inline constexpr const char* MODIFY_FILES = "modify_files";
inline constexpr const char* WEB_SEARCH = "web_search";

// [{name, description, input_schema}] for the Anthropic Messages service.
SortedJson ai_anthropic_tools();
// [{type "function", function {name, description, parameters}}] for OpenAI-compatible services.
SortedJson ai_openai_tools();

}  // namespace orvel::assistant
