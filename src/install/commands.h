#pragma once
#include "core/command_table.h"
#include "platform/diagnostics.h"

namespace orvel::install {

// get_versions, get_local_versions, get_taken_version_names, download_game, cancel_download, rename_version,
// delete_version, download_file. download_file's diagnostic lines go to `diagnostics`.
void register_install_commands(CommandTable& table, Diagnostics& diagnostics);

}  // namespace orvel::install

namespace orvel {
using install::register_install_commands;
}
