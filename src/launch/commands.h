#pragma once
#include "core/command_table.h"
#include "platform/diagnostics.h"

namespace orvel::launch {

// launch_game, is_game_running, open_crash_log_file, parse_crash_report, get_java_paths,
// get_required_java, get_offline_uuid. The launch's diagnostic lines go to `diagnostics`.
void register_launch_commands(CommandTable& table, Diagnostics& diagnostics);

}  // namespace orvel::launch
