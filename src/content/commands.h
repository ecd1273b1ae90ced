#pragma once
// The content library's commands: searching and installing mods and packs, the fit check, a
// version's mods folder, and inspecting and installing modpacks.
#include <optional>
#include <string>

#include "core/command_table.h"
#include "content/curseforge_request.h"
#include "download/download_log.h"
#include "install/game_installation.h"

namespace orvel::content {

// What start-up hands the content commands for the life of the process.
struct ContentSetup {
    std::optional<KeyVariable> curseforge_key_variable;  // what start-up read of the CurseForge key variables
    install::InstallerJava installer_java;               // where a modpack's Forge or NeoForge installer finds Java
};

// The installations note through `log`.
void register_content_commands(CommandTable& table, download::DownloadLog& log, ContentSetup setup);

}  // namespace orvel::content
