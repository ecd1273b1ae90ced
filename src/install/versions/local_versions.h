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

// What the services are asked about an installed version, both from its document (the folder's name
// is for paths only): the loader the document shows (detect_loader_from_json; none for a vanilla
// version) and the game version it runs (the game version at the bottom of its chain,
// version::chain_above).
struct InstalledVersionFacts {
    std::optional<Loader> loader;
    std::string game_version;
};

// The facts of the version in the folder `version_name` of `versions`, which the caller has checked
// to be one plain name. Failures: "读取版本 json 失败: {}", "解析版本 json 失败: {}".
Result<InstalledVersionFacts> installed_version_facts(const std::filesystem::path& game_dir,
                                                      const std::string& version_name);

}  // namespace orvel::install
