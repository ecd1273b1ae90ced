#pragma once
// Which versions of each mod loader exist for one game version, newest first, and the two rules on
// version texts the lists rest on. The page preselects the first entry, so the order is part of
// what the lists promise.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/endpoints.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::install {


// Orders dotted version texts by the integer segments they hold (others are skipped), then by how
// many there are: 1.20 < 1.20.0, 1.10 > 1.9, 21.0.0-beta (key 21, 0) < 21.0.0. Answers <0, 0 or >0.
int version_cmp(std::string_view a, std::string_view b);

// Whether a NeoForge version belongs to a game version: 20.1.73 to 1.20.1, 21.0.167 to 1.21,
// 26.1.0.5-beta to 26.1.
bool neoforge_version_matches_mc(std::string_view neoforge_version, std::string_view game_version);

// The values of the metadata's <version> lines, trimmed, in the document's order.
std::vector<std::string> maven_metadata_versions(std::string_view metadata);

// The lists drawn from a source's answer, filtered and sorted for one game version.
std::vector<std::string> fabric_versions_from(const Json& answer, const std::string& game_version);
std::vector<std::string> forge_versions_from(std::string_view metadata, const std::string& game_version);
std::vector<std::string> neoforge_versions_from(std::string_view metadata, const std::string& game_version);

// The commands' work: the official source first, then the two mirror bases, each asked once; the
// first that answers decides. `limit` bounds each whole request. When none answers, the failure
// names what each source did, so the page can say why.
Result<std::vector<std::string>> fabric_versions(const InstallEndpoints& endpoints, std::chrono::milliseconds limit,
                                                 const std::string& game_version);
Result<std::vector<std::string>> forge_versions(const InstallEndpoints& endpoints, std::chrono::milliseconds limit,
                                                const std::string& game_version);
Result<std::vector<std::string>> neoforge_versions(const InstallEndpoints& endpoints, std::chrono::milliseconds limit,
                                                   const std::string& game_version);

}  // namespace orvel::install
