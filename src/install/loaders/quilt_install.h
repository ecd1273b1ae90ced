#pragma once
// Quilt into an installed game version, the way Fabric goes in: Quilt's metadata service gives the
// launch profile for (game, loader) version, its libraries (the loader among them) go into the shared
// `libraries` folder from Quilt's Maven repository or the repository an entry names, and the version
// document takes the profile's main class, libraries and arguments.
#include "install/loaders/loader_stage.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_quilt_loader(const LoaderJob& job);

}  // namespace orvel::install
