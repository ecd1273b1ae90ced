#include "content/modpack_loader.h"

#include <algorithm>

#include <fmt/format.h>

#include "content/json_fields.h"
#include "install/loaders/loader_versions.h"
#include "platform/text.h"

namespace orvel::content {

namespace {

std::string not_found_message(Loader loader, const std::string& wanted) {
    switch (loader) {
        case Loader::fabric: return fmt::format("未找到匹配的 Fabric Loader 版本: {}", wanted);
        case Loader::quilt: return fmt::format("未找到匹配的 Quilt Loader 版本: {}", wanted);
        case Loader::forge: return fmt::format("未找到匹配的 Forge 版本: {}", wanted);
        case Loader::neoforge: break;
    }
    return fmt::format("未找到匹配的 NeoForge 版本: {}", wanted);
}

}  // namespace

std::vector<std::string> fabric_style_candidates(const Json& answer) {
    std::vector<std::string> out;
    if (!answer.is_array()) return out;
    for (const auto& entry : answer)
        if (const Json* loader = member(entry, "loader"))
            if (auto version = optional_text(*loader, "version")) out.push_back(*version);
    return out;
}

std::vector<std::string> forge_candidates(std::string_view metadata, const std::string& game_version) {
    std::vector<std::string> out;
    // A Forge line names its game version whole: "1.20" must not take the builds of 1.20.1.
    const std::string head = game_version + "-";
    for (const auto& value : install::maven_metadata_versions(metadata))
        if (value.rfind(head, 0) == 0) out.push_back(value.substr(head.size()));
    return out;
}

std::vector<std::string> neoforge_candidates(std::string_view metadata) { return install::maven_metadata_versions(metadata); }

std::optional<std::string> pick_matching_version(const std::vector<std::string>& candidates, const std::string& wanted) {
    std::string prefix(trim_space(wanted));
    // A pin that names a listed version exactly means that version, not a newer one sharing its prefix.
    for (const auto& candidate : candidates)
        if (!prefix.empty() && candidate == prefix) return candidate;
    for (char strip : {'x', 'X', '.'})
        while (!prefix.empty() && prefix.back() == strip) prefix.pop_back();
    std::vector<std::string> matching;
    for (const auto& candidate : candidates)
        if (candidate.compare(0, prefix.size(), prefix) == 0) matching.push_back(candidate);
    if (matching.empty()) return std::nullopt;
    std::stable_sort(matching.begin(), matching.end(),
                     [](const std::string& a, const std::string& b) { return install::version_cmp(a, b) > 0; });
    return matching.front();
}

namespace {

// NeoForge's first builds, for 1.20.1 only, were published under net.neoforged:forge as
// "<game>-<build>" (1.20.1-47.1.106); a pack names them with or without the game version in front.
Result<std::string> resolve_legacy_neoforge(const http::Client& client, const ContentEndpoints& endpoints,
                                            const std::string& game_version, const std::string& wanted) {
    auto response = client.get(endpoints.neoforge_maven + "/releases/net/neoforged/forge/maven-metadata.xml");
    if (!response) return fail(response.error().message);
    std::string build(trim_space(wanted));
    if (build.rfind(game_version + "-", 0) == 0) build = build.substr(game_version.size() + 1);
    auto chosen = pick_matching_version(forge_candidates(response->body, game_version), build);
    if (!chosen) return fail(not_found_message(Loader::neoforge, wanted));
    return fmt::format("{}-{}", game_version, *chosen);
}

}  // namespace

Result<std::string> resolve_loader_version(const http::Client& client, const ContentEndpoints& endpoints,
                                           const std::string& game_version, Loader loader, const std::string& wanted) {
    std::string url;
    switch (loader) {
        case Loader::fabric: url = endpoints.fabric_meta + "/v2/versions/loader/" + game_version; break;
        case Loader::quilt: url = endpoints.quilt_meta + "/v3/versions/loader/" + game_version; break;
        case Loader::forge: url = endpoints.forge_maven + "/net/minecraftforge/forge/maven-metadata.xml"; break;
        case Loader::neoforge: url = endpoints.neoforge_maven + "/releases/net/neoforged/neoforge/maven-metadata.xml"; break;
    }

    // The answer's status plays no part: whatever comes back is read for candidates.
    auto response = client.get(url);
    if (!response) return fail(response.error().message);
    std::vector<std::string> candidates;
    if (loader == Loader::fabric || loader == Loader::quilt) {
        auto answer = parse_json(response->body);
        if (!answer) return fail(answer.error().message);
        candidates = fabric_style_candidates(*answer);
    } else if (loader == Loader::forge) {
        candidates = forge_candidates(response->body, game_version);
    } else {
        candidates = neoforge_candidates(response->body);
    }
    auto chosen = pick_matching_version(candidates, wanted);
    if (!chosen && loader == Loader::neoforge) return resolve_legacy_neoforge(client, endpoints, game_version, wanted);
    if (!chosen) return fail(not_found_message(loader, wanted));
    if (loader == Loader::forge) return fmt::format("{}-{}", game_version, *chosen);
    return *chosen;
}

}  // namespace orvel::content
