#pragma once
// The application core's own page commands. Each subsystem registers its commands the same way
// from its own register_<subsystem>_commands (see all_commands.cpp).
#include <string>

#include "core/command_table.h"

namespace orvel {

// get_app_version, get_config, save_config, mark_changelog_seen, get_unmoved_folder, open_folder and
// open_url.
void register_core_commands(CommandTable& table);

// The parts, for tests that want one group alone.
void register_settings_commands(CommandTable& table);  // get_app_version, get_config, save_config, mark_changelog_seen
void register_startup_commands(CommandTable& table);   // get_unmoved_folder
void register_opener_commands(CommandTable& table);    // open_folder, open_url

// Hands `target` to the system opener and answers within the opener limit of the timings, with
// "系统打开方式在 {} 毫秒内没有响应" when the desktop does not answer in time (the late call ends on
// the blocking pool). Run from a task command: it waits.
Result<void> open_within_limit(CommandContext& ctx, std::string target);

}  // namespace orvel
