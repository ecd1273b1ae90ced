#pragma once
// Which file of a project fits a loader and a game version, on Modrinth or CurseForge, with its
// addresses in the order to try them and its required dependencies. Resource and shader packs are
// resolved on Modrinth by game version alone.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/file_addresses.h"
#include "content/pack_kind.h"
#include "core/loader.h"
#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/result.h"

namespace orvel::content {

struct CurseForgeKeys;

struct ModDependency {
    std::string source;      // "modrinth" or "curseforge"
    std::string project_id;  // a CurseForge id is the decimal text of its number
    bool operator==(const ModDependency&) const = default;
};

struct ResolvedMod {
    std::string file_name;                 // always a plain name
    std::string sha1;                      // empty when the service gives none
    std::optional<std::uint64_t> size;
    std::vector<std::string> urls;         // at least one
    std::vector<ModDependency> dependencies;
};

// What a resolution talks to: the command's one client, the addresses, and where the CurseForge key
// comes from.
struct ResolveServices {
    const http::Client& client;
    const ContentEndpoints& endpoints;
    const CurseForgeKeys& curseforge_keys;
};

// `source` exactly "curseforge" selects CurseForge, anything else Modrinth; `game_version` is sent
// unchanged (the callers pass the version's folder name).
Result<ResolvedMod> resolve_mod_files(const ResolveServices& services, const std::string& project_id,
                                      const std::string& game_version, Loader loader, const std::string& source);

Result<ResolvedMod> resolve_pack_files(const http::Client& client, const ContentEndpoints& endpoints, PackKind kind,
                                       const std::string& project_id, const std::string& version_name);

// Milliseconds since the Unix epoch (0 before it).
std::uint64_t unix_millis_now();

}  // namespace orvel::content
