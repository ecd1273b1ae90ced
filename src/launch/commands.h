#pragma once
#include "main/command_table.h"

namespace orvel::launch {

// launch_game, is_game_running, open_crash_log_file, parse_crash_report, get_java_paths,
// get_required_java, get_offline_uuid.
void register_launch_commands(CommandTable& table);

}  // namespace orvel::launch
