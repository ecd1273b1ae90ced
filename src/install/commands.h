#pragma once
#include "main/command_table.h"

namespace orvel::install {

// get_versions, get_local_versions, get_taken_version_names, download_game, cancel_download, rename_version, delete_version,
// download_file.
void register_install_commands(CommandTable& table);

}  // namespace orvel::install

namespace orvel {
using install::register_install_commands;
}
