#pragma once
// Which mod a jar in a `mods` folder is, so that a second release of a mod never lands beside the
// first (both Fabric and Forge refuse to start then): the mod ids its metadata declares, read as the
// loaders read them (fabric.mod.json and quilt.mod.json "id", META-INF/mods.toml and
// META-INF/neoforge.mods.toml "modId", and the older Forge's mcmod.info "modid"), and the Modrinth
// project its bytes belong to, from Modrinth's hash lookup.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/mod_resolve.h"

namespace orvel::content {

// The mod ids the jar's metadata declares; none when it is no readable archive or declares none.
std::set<std::string> mod_ids_in_jar(const std::filesystem::path& jar);

// The mod ids a mods.toml text declares: the `modId` of each [[mods]] table (those of the
// dependency tables name other mods). Keys may be quoted ("modId" = "x") and headers spaced
// ([[ mods ]]); the inside of a multi-line string is never read as a header or a key.
std::set<std::string> mods_toml_ids(const std::string& text);

// The mod ids an mcmod.info text declares: the `modid` of each entry of its list, given bare or as
// the `modList` of {"modListVersion": 2, ...}.
std::set<std::string> mcmod_info_ids(const std::string& text);

// `text` with every control character (below U+0020) inside a JSON string written as its escape.
// The loaders' own readers take raw line breaks and tabs inside strings, and released mods carry
// them in their descriptions, where a strict reader refuses the whole file. Everything outside
// strings stays as it is, so what is no JSON stays no JSON.
std::string escape_raw_controls(std::string_view text);

// One mod file already in a `mods` folder.
struct InstalledModFile {
    std::filesystem::path path;
    bool enabled = true;                           // false for a ".disabled" file
    std::set<std::string> ids;                     // from its metadata
    std::optional<std::string> modrinth_project;   // from the hash lookup
};

// The mod files (".jar", and ".disabled" switched-off ones) of `mods`, each with what identifies it.
// One Modrinth hash lookup (POST /v2/version_files) names their projects; a failed lookup only
// leaves the projects unknown.
std::vector<InstalledModFile> scan_mods_folder(const std::filesystem::path& mods, const ResolveServices& services);

// The files of `installed` that are the same mod as `ids` or as the Modrinth `project`, other than
// `except` (the file being installed).
std::vector<const InstalledModFile*> same_mod_files(const std::vector<InstalledModFile>& installed,
                                                    const std::set<std::string>& ids,
                                                    const std::optional<std::string>& project,
                                                    const std::filesystem::path& except = {});

}  // namespace orvel::content
