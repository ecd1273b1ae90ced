#pragma once
// Installed versions: folders of `versions` holding a parseable document named after them, each with
// the loader its document shows; plain versions that another version inherits from are not listed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/loader.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

struct LocalVersionInfo {
    std::string name;
    std::string loader;  // quilt, fabric, neoforge, forge, vanilla
};

Json to_json(const LocalVersionInfo& info);

// From the whole document's compact text, so ids, parents and library names all count: "quilt",
// "fabric", "neoforge", "forge" or "vanilla", as the page lists the version.
std::string detect_loader_from_json(const Json& document);
// The same as a Loader; none for a vanilla version.
std::optional<Loader> document_loader(const Json& document);

Result<std::vector<LocalVersionInfo>> local_versions(const std::filesystem::path& game_dir);

// The names a new version cannot take: every entry of `versions`, listed or not (a folder without a
// document, a plain version that another inherits from, a stray file or link), in name order. A new
// installation refuses them all, so the page asks for another name for each.
Result<std::vector<std::string>> taken_version_names(const std::filesystem::path& game_dir);

// The member in which an installation records the game version of a version whose folder is named
// otherwise (a custom name, a rename), as other launchers record it too.
inline constexpr const char* GAME_VERSION_KEY = "clientVersion";

// The game version an installed version runs, for asking services what fits it: the game version of
// the parent its document names in `inheritsFrom` (followed through the parents' documents while they
// exist, else that name itself), else the game version the document records, else the folder name.
// The folder name itself is for paths only.
std::string game_version_of(const std::filesystem::path& game_dir, const std::string& folder_name, const Json& document);

// The game version `document` records for itself, when it records one.
std::optional<std::string> recorded_game_version(const Json& document);

// What the services are asked about an installed version, both from its document (the folder's name
// is for paths only): the loader the document shows (detect_loader_from_json; none for a vanilla
// version) and the game version it runs (game_version_of).
struct InstalledVersionFacts {
    std::optional<Loader> loader;
    std::string game_version;
};

// The facts of the version in the folder `version_name` of `versions`, which the caller has checked
// to be one plain name. Failures: "读取版本 json 失败: {}", "解析版本 json 失败: {}".
Result<InstalledVersionFacts> installed_version_facts(const std::filesystem::path& game_dir,
                                                      const std::string& version_name);

}  // namespace orvel::install
