#pragma once
// Forge and NeoForge into an installed game version: the loader's official installer fetched (used
// only when it matches the checksum its repository publishes beside it), and what its profile says
// done by the launcher itself rather than by running the installer: its libraries fetched, its
// processors run under Java (the newer format) or its universal jar put in place (the older one),
// and the loader's version document merged into the version the user named.
#include <optional>
#include <string>

#include "install/loaders/loader_stage.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_forge_loader(const LoaderJob& job);
Result<void> install_neoforge_loader(const LoaderJob& job);

}  // namespace orvel::install
