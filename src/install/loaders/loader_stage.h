#pragma once
// The loader stage of an installation, run after the natives stage when the request's `loader` is
// not "none". The Fabric, Forge and NeoForge installers are built in; any other value (the content
// library passes "quilt" for Quilt packs, and an empty text is just another value) installs nothing
// here, so the result is the plain game with the document the version stage edited for it.
#include <filesystem>
#include <string>

#include "install/stages/stage_context.h"
#include "platform/result.h"

namespace orvel::install {

struct LoaderJob {
    const StageContext& run;           // client, endpoints, timings, mirror bases, events, cancel flag
    std::string version;             // the game version id (the request's `version`)
    std::string version_name;        // the version folder's name
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;
    std::string loader_version;      // as the request spells it (already checked as a plain name)
    bool install_fabric_api = false; // Fabric only
};

// Runs the installer for "fabric", "forge" or "neoforge" (exact, case-sensitive); succeeds at once,
// having done nothing, for every other value.
Result<void> run_loader_stage(const std::string& loader, const LoaderJob& job);

}  // namespace orvel::install
