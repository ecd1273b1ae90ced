#pragma once
// Installed versions: folders of `versions` holding a parseable document named after them, each with
// the loader its document shows; plain versions that another version inherits from are not listed.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

struct LocalVersionInfo {
    std::string name;
    std::string loader;  // quilt, fabric, neoforge, forge, vanilla
};

Json to_json(const LocalVersionInfo& info);

// From the whole document's compact text, so ids, parents and library names all count.
std::string detect_loader_from_json(const Json& document);

Result<std::vector<LocalVersionInfo>> local_versions(const std::filesystem::path& game_dir);

// The names a new version cannot take: every entry of `versions`, listed or not (a folder without a
// document, a plain version that another inherits from, a stray file or link), in name order. A new
// installation refuses them all, so the page asks for another name for each.
Result<std::vector<std::string>> taken_version_names(const std::filesystem::path& game_dir);

}  // namespace orvel::install
