#include "install/loaders/loader_versions.h"

#include <algorithm>

#include <fmt/format.h>

#include "download/first_answer.h"
#include "platform/http.h"
#include "platform/text.h"
#include "platform/version_order.h"

namespace orvel::install {

namespace {

// Newest first; equal keys keep the source's order.
void sort_newest_first(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return version_cmp(b, a) < 0; });
}

// One client per call, the product's user agent, each whole request bounded.
http::Client list_client(std::chrono::milliseconds limit) {
    http::ClientOptions options;
    options.user_agent = "Orvel-Launcher/0.1";
    options.total_limit = limit;
    return http::Client(options);
}

}  // namespace

int version_cmp(std::string_view a, std::string_view b) {
    return versions::compare_numbers(versions::dotted_numbers(a), versions::dotted_numbers(b),
                                     versions::WhereOneEnds::shorter_is_less);
}

bool neoforge_version_matches_mc(std::string_view neoforge_version, std::string_view game_version) {
    auto neo = split_on(neoforge_version.substr(0, neoforge_version.find('-')), '.');
    auto game = split_on(game_version, '.');
    if (!game.empty() && game.front() == "1") game.erase(game.begin());
    const std::size_t target = game_version.substr(0, 2) == "1." ? 2 : 3;
    while (game.size() < target) game.push_back("0");
    if (game.size() != target || neo.size() != target + 1) return false;
    return std::equal(game.begin(), game.end(), neo.begin());
}

std::vector<std::string> maven_metadata_versions(std::string_view metadata) {
    std::vector<std::string> out;
    for (const std::string_view line : split_lines(metadata)) {
        if (line.find("<version>") == std::string_view::npos) continue;
        auto open = line.find('>');
        auto close = line.rfind('<');
        if (close < open) continue;
        out.emplace_back(trim(line.substr(open + 1, close - open - 1)));
    }
    return out;
}

std::vector<std::string> fabric_versions_from(const Json& answer, const std::string& game_version) {
    std::vector<std::string> list;
    if (answer.is_array()) {
        for (const auto& element : answer) {
            const Json* loader = object_member(element, "loader");
            if (const std::string* version = loader != nullptr ? text_member(*loader, "version") : nullptr)
                list.push_back(*version);
        }
    }
    sort_newest_first(list);
    // Loaders from 0.17.0 on need game 1.20.5 or later.
    if (version_cmp(game_version, "1.20.5") < 0)
        std::erase_if(list, [](const std::string& v) { return version_cmp(v, "0.17.0") >= 0; });
    return list;
}

std::vector<std::string> forge_versions_from(std::string_view metadata, const std::string& game_version) {
    std::vector<std::string> list;
    const std::string prefix = game_version + "-";
    for (auto& value : maven_metadata_versions(metadata))
        if (value.rfind(prefix, 0) == 0) list.push_back(std::move(value));
    sort_newest_first(list);
    return list;
}

std::vector<std::string> neoforge_versions_from(std::string_view metadata, const std::string& game_version) {
    std::vector<std::string> list;
    for (auto& value : maven_metadata_versions(metadata))
        if (neoforge_version_matches_mc(value, game_version)) list.push_back(std::move(value));
    // Among equal keys a release comes before a beta.
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        int order = version_cmp(b, a);
        if (order != 0) return order < 0;
        return a.find("beta") == std::string::npos && b.find("beta") != std::string::npos;
    });
    return list;
}

Result<std::vector<std::string>> fabric_versions(const InstallEndpoints& e, std::chrono::milliseconds limit,
                                                 const std::string& game_version) {
    // No Fabric loader exists for older game versions (nor for snapshot names, whose key is empty).
    if (version_cmp(game_version, "1.14") < 0) return std::vector<std::string>{};
    const std::string path = "/v2/versions/loader/" + game_version;
    auto answer = download::first_answer(list_client(limit),
                                         {e.fabric_meta + path, e.mirror_base_1 + "/fabric-meta" + path,
                                          e.mirror_base_2 + "/fabric-meta" + path},
                                         download::Want::json);
    if (!answer) return fail(fmt::format("获取 Fabric 版本失败：{}", answer.error().message));
    return fabric_versions_from(answer->json, game_version);
}

Result<std::vector<std::string>> forge_versions(const InstallEndpoints& e, std::chrono::milliseconds limit,
                                                const std::string& game_version) {
    const std::string path = "/net/minecraftforge/forge/maven-metadata.xml";
    auto answer = download::first_answer(
        list_client(limit), {e.forge_maven + path, e.mirror_base_1 + "/maven" + path, e.mirror_base_2 + "/maven" + path},
        download::Want::body);
    if (!answer) return fail(fmt::format("获取 Forge 版本失败：{}", answer.error().message));
    return forge_versions_from(answer->body, game_version);
}

Result<std::vector<std::string>> neoforge_versions(const InstallEndpoints& e, std::chrono::milliseconds limit,
                                                   const std::string& game_version) {
    if (version_cmp(game_version, "1.20.1") < 0) return std::vector<std::string>{};
    const std::string path = "/net/neoforged/neoforge/maven-metadata.xml";
    auto answer = download::first_answer(list_client(limit),
                                         {e.neoforge_maven + "/releases" + path, e.mirror_base_1 + "/maven" + path,
                                          e.mirror_base_2 + "/maven" + path},
                                         download::Want::body);
    if (!answer) return fail(fmt::format("获取 NeoForge 版本失败：{}", answer.error().message));
    return neoforge_versions_from(answer->body, game_version);
}

}  // namespace orvel::install
