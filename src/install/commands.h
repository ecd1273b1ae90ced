#pragma once
#include "core/command_table.h"
#include "download/download_log.h"
#include "install/game_installation.h"

namespace orvel::install {

// get_versions, get_local_versions, get_taken_version_names, download_game, cancel_download, rename_version,
// delete_version, download_file. The installations and download_file log to `log`; the loaders'
// installers find their Java in `java`.
void register_install_commands(CommandTable& table, download::DownloadLog& log, InstallerJava java);

}  // namespace orvel::install

namespace orvel {
using install::register_install_commands;
}
