#pragma once
// The entry point of the language: one plugin script and its base folder into the plugin's runtime.
#include <filesystem>
#include <string_view>

#include "platform/result.h"
#include "tezli/runtime.h"

namespace orvel::tezli {

// Tokenizes and parses the whole script, then reads its top level once: metadata, controls, pages,
// and the listeners, loops and top-level `if` statements that run later. Nothing of the script runs
// except the evaluation of assigned values. It reads no file and starts nothing. The error is the
// script's "第 N 行：..." text.
Result<PluginRuntime> build_runtime(std::string_view script, std::filesystem::path base_dir);

}  // namespace orvel::tezli
