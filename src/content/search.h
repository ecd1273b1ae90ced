#pragma once
// Searching Modrinth and CurseForge for mods, and Modrinth for resource and shader packs, answered in
// one record shape for both services. One request per search, through the caller's client.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/pack_kind.h"
#include "core/loader.h"
#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::content {

struct CurseForgeKeys;

// One search hit; to_json writes the keys in the field order.
struct ModSearchResult {
    std::string id;
    std::string name;
    std::string summary;
    std::string icon_url;
    std::string source;  // "modrinth" or "curseforge"
    std::vector<std::string> loaders;
    std::vector<std::string> game_versions;
    std::uint64_t downloads = 0;
    std::string updated_at;
};

Json to_json(const ModSearchResult& hit);
Json to_json(const std::vector<ModSearchResult>& hits);

struct SearchQuery {
    std::string query;       // used untrimmed on Modrinth, trimmed on CurseForge
    std::string loader;      // empty for any
    std::string mc_version;  // empty for any
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
};

// Failures: "Modrinth 搜索请求失败: {}", "Modrinth 搜索失败: HTTP {}", "解析搜索结果失败: {}".
Result<std::vector<ModSearchResult>> search_modrinth_mods(const http::Client& client, const ContentEndpoints& endpoints,
                                                          const SearchQuery& query);
// Failures: the message of curseforge_request unchanged.
Result<std::vector<ModSearchResult>> search_curseforge_mods(const CurseForgeKeys& keys, const http::Client& client,
                                                            const ContentEndpoints& endpoints, const SearchQuery& query);
// Modrinth only; `query.loader` is not used.
Result<std::vector<ModSearchResult>> search_packs(const http::Client& client, const ContentEndpoints& endpoints,
                                                  PackKind kind, const SearchQuery& query);

// The CurseForge mod loader type of a loader: forge 1, fabric 4, quilt 5, neoforge 6; none (a name
// that parse_loader reads as no loader) 0.
int curseforge_loader_type(std::optional<Loader> loader);

}  // namespace orvel::content
