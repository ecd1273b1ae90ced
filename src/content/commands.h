#pragma once
// The content library's commands: searching and installing mods and packs, the fit check, a
// version's mods folder, and inspecting and installing modpacks.
#include <optional>
#include <string>

#include "core/command_table.h"
#include "content/curseforge_request.h"
#include "download/download_log.h"

namespace orvel::content {

// `curseforge_key_variable` is what start-up read of the CurseForge key variables.
void register_content_commands(CommandTable& table, download::DownloadLog& log,
                               std::optional<KeyVariable> curseforge_key_variable);

}  // namespace orvel::content
