#pragma once
// What content's install functions read and reach besides their arguments; a command builds it from
// its context, a test or a benchmark from its own parts.
#include "content/curseforge_request.h"
#include "core/app_state.h"
#include "download/download_log.h"
#include "install/game_installation.h"
#include "platform/endpoints.h"
#include "platform/events.h"
#include "platform/timings.h"

namespace orvel::content {

struct ContentEnvironment {
    AppState& state;  // the game folder, the stored CurseForge key and the cancel flag
    Emitter& events;  // stages and download progress
    const Endpoints& endpoints;
    const Timings& timings;
    download::DownloadLog& log;  // what the installations note
    const CurseForgeKeys& curseforge_keys;
    const install::InstallerJava& installer_java;  // a modpack's Forge or NeoForge installer
};

}  // namespace orvel::content
