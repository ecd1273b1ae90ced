#pragma once
// Fabric into an installed game version: the metadata profile for (game, loader) version, the loader
// jar, the intermediary mappings the profile names beside it and the profile's libraries into the
// shared `libraries` folder (each checked against the `.sha1` its repository publishes), the version
// document rewritten, and the Fabric API mod into the version's `mods` folder when asked for.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/loaders/loader_stage.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_fabric_loader(const LoaderJob& job);

// The loader whose libraries are fetched, as its texts and addresses name it.
struct LoaderLibraries {
    const char* name;                                        // "Fabric", "Quilt" in every text
    Stage count_stage;                                       // "... ({}/{})" with the done count and the total
    std::function<std::string(const Json& entry)> library_base;  // the repository an entry is fetched from
};

// The library entries (each `name` a Maven coordinate) into the game folder's `libraries`, up to 16
// at once, each checked against the `.sha1` its repository publishes; present files are kept. A
// failed file is tried once more; one that still fails stops the installation.
Result<void> download_loader_libraries(const LoaderJob& job, const download::DownloadEnv& env, const std::vector<Json>& list,
                                       const LoaderLibraries& family);

// The file of the first Fabric API version Modrinth lists for the game version and Fabric.
Result<void> install_fabric_api_mod(const LoaderJob& job);

// group/artifact/version/artifact-version.jar of a coordinate with exactly three parts; none for any
// other coordinate or one whose path would hold an empty, "." or ".." segment.
std::optional<std::string> fabric_maven_path(const std::string& coordinate);

// The repository a loader profile's library entry is fetched from: its `url`, with the public Fabric
// and Quilt repository addresses replaced by the configured `fabric_maven` and `quilt_maven` (so an
// endpoints file moves them too); `fallback` when the entry names none.
std::string library_base_of(const Json& entry, const InstallEndpoints& endpoints, const std::string& fallback);

// `base` without its trailing slashes, then "/" and `path`.
std::string fabric_library_url(const std::string& base, const std::string& path);

}  // namespace orvel::install
