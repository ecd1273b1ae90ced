#pragma once
// What the shell reads from the environment: the user's languages and its per-application folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_folders.h"

namespace orvel::shell {

using app_folders::EnvLookup;
using app_folders::process_env;

// The web view's preferred languages as BCP 47 tags ("zh-CN", "en-US"), most wanted first: the
// LANGUAGE list, then the first of LC_ALL, LC_MESSAGES and LANG that is set. Codesets and modifiers
// are dropped; "C" and "POSIX" name no language. Empty when nothing names one.
std::vector<std::string> preferred_languages(const EnvLookup& env);

// The launcher's application folder, the data folder (app_folders::data_folder), with the home folder
// of the user database when HOME is unset: the web view's storage belongs in the player's home.
std::filesystem::path app_data_dir(const EnvLookup& env);

}  // namespace orvel::shell
