#pragma once
#include "core/command_table.h"
#include "download/download_log.h"

namespace orvel::install {

// get_versions, get_local_versions, get_taken_version_names, download_game, cancel_download, rename_version,
// delete_version, download_file. The installations and download_file log to `log`.
void register_install_commands(CommandTable& table, download::DownloadLog& log);

}  // namespace orvel::install

namespace orvel {
using install::register_install_commands;
}
