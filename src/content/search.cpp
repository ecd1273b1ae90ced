#include "content/search.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "content/curseforge_request.h"
#include "content/json_fields.h"
#include "platform/http_status.h"
#include "platform/text.h"
#include "core/utilities.h"

namespace orvel::content {

namespace {

std::uint64_t clamp_limit(std::uint64_t limit, std::uint64_t most) { return std::clamp<std::uint64_t>(limit, 1, most); }

using HitLoaders = std::function<std::vector<std::string>(const Json& hit)>;

ModSearchResult from_modrinth_hit(const Json& hit, const HitLoaders& loaders) {
    ModSearchResult out;
    out.id = text_or_empty(hit, "project_id");
    out.name = text_or_empty(hit, "title");
    out.summary = text_or_empty(hit, "description");
    out.icon_url = text_or_empty(hit, "icon_url");
    out.source = "modrinth";
    out.loaders = loaders(hit);
    out.game_versions = text_list(hit, "versions");
    out.downloads = whole_member(hit, "downloads").value_or(0);
    out.updated_at = text_or_empty(hit, "date_modified");
    return out;
}

ModSearchResult from_curseforge_hit(const Json& hit) {
    ModSearchResult out;
    auto id = whole_member(hit, "id");
    out.id = id ? std::to_string(*id) : "";
    out.name = text_or_empty(hit, "name");
    out.summary = text_or_empty(hit, "summary");
    if (const Json* logo = member(hit, "logo")) {
        out.icon_url = optional_text(*logo, "thumbnailUrl").value_or(text_or_empty(*logo, "url"));
    }
    out.source = "curseforge";
    if (const Json* files = array_member(hit, "latestFiles")) {
        for (const auto& file : *files)
            for (const auto& version : text_list(file, "gameVersions"))
                if (std::find(out.game_versions.begin(), out.game_versions.end(), version) == out.game_versions.end())
                    out.game_versions.push_back(version);
    }
    out.downloads = whole_member(hit, "downloadCount").value_or(0);
    out.updated_at = text_or_empty(hit, "dateModified");
    return out;
}

// One Modrinth search with the facets given, each required.
Result<std::vector<ModSearchResult>> modrinth_search(const http::Client& client, const ContentEndpoints& endpoints,
                                                     const std::vector<std::string>& facets, const SearchQuery& query,
                                                     const HitLoaders& loaders) {
    Json facet_json = Json::array();
    for (const auto& facet : facets) facet_json.push_back(Json::array({facet}));
    const std::string url = fmt::format("{}/v2/search?query={}&facets={}&index=downloads&offset={}&limit={}",
                                        endpoints.modrinth_api, url_encode(query.query),
                                        url_encode(dump_compact(facet_json)), query.offset,
                                        clamp_limit(query.limit, 100));
    auto response = client.get(url);
    if (!response) return fail(fmt::format("Modrinth 搜索请求失败: {}", response.error().message));
    if (!response->ok()) return fail(fmt::format("Modrinth 搜索失败: HTTP {}", http::status_text(response->status)));
    auto body = parse_json(response->body);
    if (!body) return fail(fmt::format("解析搜索结果失败: {}", body.error().message));
    std::vector<ModSearchResult> hits;
    if (const Json* list = array_member(*body, "hits"))
        for (const auto& hit : *list) hits.push_back(from_modrinth_hit(hit, loaders));
    return hits;
}

}  // namespace

Json to_json(const ModSearchResult& hit) {
    return Json{{"id", hit.id},
                {"name", hit.name},
                {"summary", hit.summary},
                {"iconUrl", hit.icon_url},
                {"source", hit.source},
                {"loaders", hit.loaders},
                {"gameVersions", hit.game_versions},
                {"downloads", hit.downloads},
                {"updatedAt", hit.updated_at}};
}

Json to_json(const std::vector<ModSearchResult>& hits) {
    Json out = Json::array();
    for (const auto& hit : hits) out.push_back(to_json(hit));
    return out;
}

int curseforge_loader_type(std::optional<Loader> loader) {
    if (!loader) return 0;
    switch (*loader) {
        case Loader::forge: return 1;
        case Loader::fabric: return 4;
        case Loader::quilt: return 5;
        case Loader::neoforge: return 6;
    }
    return 0;
}

Result<std::vector<ModSearchResult>> search_modrinth_mods(const http::Client& client, const ContentEndpoints& endpoints,
                                                          const SearchQuery& query) {
    std::vector<std::string> facets = {"project_type:mod"};
    if (!query.loader.empty()) facets.push_back("categories:" + query.loader);
    if (!query.mc_version.empty()) facets.push_back("versions:" + query.mc_version);
    return modrinth_search(client, endpoints, facets, query, [](const Json& hit) {
        std::vector<std::string> loaders;
        for (auto& category : text_list(hit, "categories"))
            if (parse_loader(category)) loaders.push_back(std::move(category));
        return loaders;
    });
}

Result<std::vector<ModSearchResult>> search_curseforge_mods(const CurseForgeKeys& keys, const http::Client& client,
                                                            const ContentEndpoints& endpoints, const SearchQuery& query) {
    // Minecraft (game 432), mods (class 6), by total downloads, largest first.
    std::string path = fmt::format("mods/search?gameId=432&classId=6&sortField=6&sortOrder=desc&pageSize={}",
                                   clamp_limit(query.limit, 50));
    std::string_view words = trim_space(query.query);
    if (!words.empty()) path += "&searchFilter=" + url_encode(words);
    if (int type = curseforge_loader_type(parse_loader(query.loader)); type != 0)
        path += fmt::format("&modLoaderType={}", type);
    if (!query.mc_version.empty()) path += "&gameVersion=" + url_encode(query.mc_version);
    if (query.offset != 0) path += fmt::format("&index={}", query.offset);
    ORVEL_TRY(answer, curseforge_request(keys, client, endpoints, path));
    std::vector<ModSearchResult> hits;
    if (const Json* data = array_member(answer, "data"))
        for (const auto& hit : *data) hits.push_back(from_curseforge_hit(hit));
    return hits;
}

Result<std::vector<ModSearchResult>> search_packs(const http::Client& client, const ContentEndpoints& endpoints,
                                                  PackKind kind, const SearchQuery& query) {
    std::vector<std::string> facets = {pack_family(kind).facet};
    if (!query.mc_version.empty()) facets.push_back("versions:" + query.mc_version);
    return modrinth_search(client, endpoints, facets, query, [kind](const Json& hit) {
        return kind == PackKind::shader ? text_list(hit, "loaders") : std::vector<std::string>{};
    });
}

}  // namespace orvel::content
