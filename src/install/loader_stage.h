#pragma once
// The loader stage of an installation, run after the natives stage for `loader` "fabric", "forge" and
// "neoforge". The loader installers live beside the loader code and register themselves here
// (register_loader_installer, from their registration call); the installation looks them up by the
// request's `loader` value.
#include <filesystem>
#include <functional>
#include <string>

#include "install/install_run.h"
#include "platform/result.h"

namespace orvel::install {

struct LoaderJob {
    const InstallRun& run;           // client, endpoints, timings, mirror bases, events, cancel flag
    std::string version;             // the game version id (the request's `version`)
    std::string version_name;        // the version folder's name
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;
    std::string loader_version;      // as the request spells it (already checked as a plain name)
    bool install_fabric_api = false; // Fabric only
};

using LoaderInstaller = std::function<Result<void>(const LoaderJob&)>;

// Makes `installer` the one that runs for requests naming `loader`.
void register_loader_installer(const std::string& loader, LoaderInstaller installer);

// True for the loader values whose installer runs in this stage ("fabric", "forge", "neoforge").
bool loader_has_installer_stage(const std::string& loader);

// Runs the installer registered for the job's loader.
Result<void> run_loader_stage(const std::string& loader, const LoaderJob& job);

}  // namespace orvel::install
