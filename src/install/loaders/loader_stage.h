#pragma once
// The loader stage of an installation, run after the natives stage when the request names a loader:
// the Fabric, Quilt, Forge and NeoForge installers are built in, one for each Loader (a request that
// names another loader is refused before the installation makes anything).
#include <filesystem>
#include <string>
#include <vector>

#include "core/loader.h"
#include "install/stages/stage_context.h"
#include "launch/java_discovery.h"
#include "platform/result.h"

namespace orvel::install {

struct LoaderJob {
    const StageContext& run;           // client, endpoints, timings, mirror bases, events, cancel flag
    const launch::JavaSearchPlaces& java;  // where the Forge and NeoForge installers find their Java
    std::string version;             // the game version id (the request's `version`)
    std::string version_name;        // the version folder's name
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;
    std::string loader_version;      // as the request spells it (already checked as a plain name)
    bool install_fabric_api = false; // Fabric only
    // When set, what an installer makes outside the version folder is noted here for an undo.
    std::vector<std::filesystem::path>* leftovers = nullptr;
};

// Runs the installer of `loader`.
Result<void> run_loader_stage(Loader loader, const LoaderJob& job);

}  // namespace orvel::install
