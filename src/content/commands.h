#pragma once
// The content library's commands: searching and installing mods and packs, the fit check, a
// version's mods folder, and inspecting and installing modpacks.
#include "core/command_table.h"
#include "install/download/download_log.h"

namespace orvel::content {

void register_content_commands(CommandTable& table, install::DownloadLog& log);

}  // namespace orvel::content
