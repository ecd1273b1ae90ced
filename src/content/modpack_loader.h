#pragma once
// The exact loader version a modpack's loader text means: the loader's own service lists the
// candidates: a candidate equal to the wanted text is chosen, else the newest one that begins with it
// (a trailing "x" wildcard and dots removed), so "0.15.x" and "47.1" both name a version the
// installation can fetch and a pin of "0.15.1" keeps 0.15.1 even beside 0.15.11.
#include <optional>
#include <string>
#include <vector>

#include "core/loader.h"
#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/result.h"

namespace orvel::content {

// Forge answers "<game>-<forge>", the
// others the candidate alone, except a NeoForge build of 1.20.1 found only under net.neoforged:forge,
// which answers "<game>-<build>" as that artifact names it. Failures: the client's reason alone, or "未找到匹配的 … 版本: {}".
Result<std::string> resolve_loader_version(const http::Client& client, const ContentEndpoints& endpoints,
                                           const std::string& game_version, Loader loader, const std::string& wanted);

// The candidate equal to the trimmed wanted text, else the newest candidate (by version_cmp, stable)
// that begins with the wanted text's prefix.
std::optional<std::string> pick_matching_version(const std::vector<std::string>& candidates, const std::string& wanted);

// The candidates in a loader service's answer.
std::vector<std::string> fabric_style_candidates(const Json& answer);
// Forge: the builds of the Maven metadata's versions "<game>-<build>" (the game version followed by
// "-"), read as the loader lists read them (install::maven_metadata_versions). NeoForge: every version.
std::vector<std::string> forge_candidates(std::string_view metadata, const std::string& game_version);
std::vector<std::string> neoforge_candidates(std::string_view metadata);

}  // namespace orvel::content
