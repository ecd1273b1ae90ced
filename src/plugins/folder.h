#pragma once
// Where plugins live, and whether a file or folder there may be loaded at all.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/result.h"

namespace orvel::plugins {

namespace fs = std::filesystem;

// `plugins` in the shell's per-application folder. When that folder cannot be named (it is not an
// absolute path), `plugins` in a folder named after `identifier` in the user's private run-time
// folder ($XDG_RUNTIME_DIR); never in the shared temporary folder, where another user could plant
// scripts that run as this user. Empty when neither can be named: then no plugin loads. Creates
// nothing.
fs::path plugins_root(const fs::path& app_data_dir, const std::optional<std::string>& runtime_dir,
                      std::string_view identifier);

// Creates the plugin folder when it is missing: its parents as usual, the folder itself private
// (0700), so that nobody else can add or change what runs here.
Result<void> ensure_root(const fs::path& root);

// Succeeds when `path` (links followed) belongs to this user and no one else may write to it: not
// others, and not its group unless that is the user's own private group. Any other user who can
// change a plugin's script can make it run with this user's rights.
Result<void> check_private(const fs::path& path);
// The same rule for what a file's status already says (an opened file's own); `path` names it in
// the message.
Result<void> check_private(const fs::path& path, const struct ::stat& info);

}  // namespace orvel::plugins
