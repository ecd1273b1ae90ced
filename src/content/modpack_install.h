#pragma once
// Installing a modpack archive as a new game version: the pack's game version with its loader
// through the complete installation, then every file the pack lists, then its overrides. The new
// version goes straight into its own folder (the name the user gave, else the game version), which
// must not exist yet: an installation never writes into a version of the user's. Whatever fails
// after the installation has begun removes that folder again, so no half-installed version stays.
#include <filesystem>
#include <string>

#include "content/environment.h"
#include "content/modpack_archive.h"
#include "platform/result.h"

namespace orvel::content {

// Answers the name of the installed version. Reports its own stages through `download-progress`
// (each with progress 100); the nested game installation sends its own. `limits` bound what the pack
// may unpack.
Result<std::string> install_modpack(const ContentEnvironment& services, const std::filesystem::path& pack_path,
                                    const std::string& custom_version_name, const PackLimits& limits = {});

// How many pack files are fetched at once.
inline constexpr std::size_t PACK_DOWNLOAD_LANES = 16;

}  // namespace orvel::content
