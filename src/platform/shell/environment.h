#pragma once
// What the shell reads from the environment: the user's languages and its per-application folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvel::shell {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvLookup process_env();

// The web view's preferred languages as BCP 47 tags ("zh-CN", "en-US"), most wanted first: the
// LANGUAGE list, then the first of LC_ALL, LC_MESSAGES and LANG that is set. Codesets and modifiers
// are dropped; "C" and "POSIX" name no language. Empty when nothing names one.
std::vector<std::string> preferred_languages(const EnvLookup& env);

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier> (HOME, else the user database).
std::filesystem::path app_data_dir(const EnvLookup& env, const std::string& identifier);

}  // namespace orvel::shell
