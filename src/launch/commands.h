#pragma once
#include <memory>

#include "core/command_table.h"
#include "launch/game_process.h"
#include "launch/java_discovery.h"
#include "launch/launch_files.h"
#include "platform/diagnostics.h"

namespace orvel::launch {

// launch_game, is_game_running, open_crash_log_file, parse_crash_report, get_java_paths,
// get_required_java, get_offline_uuid. The launch's diagnostic lines go to `diagnostics`; `game` says
// whether a game started here runs; Java discovery looks in `java` (start-up's environment); `repair`
// is the installation's download for files a launch finds missing, made for each launch from its
// command's context (empty: none).
using RepairFactory = std::function<LaunchRepair(CommandContext&)>;
void register_launch_commands(CommandTable& table, Diagnostics& diagnostics, std::shared_ptr<GameSlot> game,
                              JavaSearchPlaces java, RepairFactory repair = nullptr);

}  // namespace orvel::launch
