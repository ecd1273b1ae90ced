#pragma once
#include "core/command_table.h"
#include "download/download_log.h"
#include "multiplayer/daemon_slot.h"

namespace orvel::multiplayer {

// terracotta_start, terracotta_stop, terracotta_status, terracotta_host, terracotta_join,
// terracotta_back, terracotta_nodes_status. Every command works on `slot` and notes on `log`, which
// must outlive the table.
void register_multiplayer_commands(CommandTable& table, DaemonSlot& slot, download::DownloadLog& log);

}  // namespace orvel::multiplayer
