#pragma once
// The exact loader version a modpack's loader text means: the loader's own service lists the
// candidates, and the newest one that begins with the wanted text (a trailing "x" wildcard and dots
// removed) is chosen, so "0.15.x" and "47.1" both name a version the installation can fetch.
#include <optional>
#include <string>
#include <vector>

#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/result.h"

namespace orvel::content {

// `loader` is one of "fabric", "quilt", "forge", "neoforge". Forge answers "<game>-<forge>", the
// others the candidate alone. Failures: the client's reason alone, or "未找到匹配的 … 版本: {}".
Result<std::string> resolve_loader_version(const http::Client& client, const ContentEndpoints& endpoints,
                                           const std::string& game_version, const std::string& loader,
                                           const std::string& wanted);

// The newest candidate (by version_cmp, stable) that begins with the wanted text's prefix.
std::optional<std::string> pick_matching_version(const std::vector<std::string>& candidates, const std::string& wanted);

// The candidates in a loader service's answer.
std::vector<std::string> fabric_style_candidates(const Json& answer);
std::vector<std::string> forge_candidates(std::string_view metadata, const std::string& game_version);
std::vector<std::string> neoforge_candidates(std::string_view metadata);

}  // namespace orvel::content
