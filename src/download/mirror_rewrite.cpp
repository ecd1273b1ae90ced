#include "download/mirror_rewrite.h"

#include <algorithm>
#include <utility>

namespace orvel::download {

std::string rewrite_for_mirror(const std::string& url, const std::string& mirror, const InstallEndpoints& e) {
    // Order matters: the NeoForge repository segments go before the bare host, so an address in
    // `releases` or `snapshots` lands under the mirror's `/maven` without that segment.
    const std::pair<std::string, std::string> table[] = {
        {e.launcher_files, mirror},
        {e.data_origin, mirror},
        {e.metadata_origin, mirror},
        {e.manifest_origin, mirror},
        {e.libraries, e.mirror_base_3},
        {e.asset_objects, mirror + "/assets"},
        {e.client_downloads, mirror + "/client"},
        {e.fabric_maven, e.mirror_base_3},
        {e.forge_maven, e.mirror_base_3},
        {e.forge_files, e.mirror_base_3},
        {e.neoforge_maven + "/releases", mirror + "/maven"},
        {e.neoforge_maven + "/snapshots", mirror + "/maven"},
        {e.neoforge_maven, e.mirror_base_3},
    };
    std::string out = url;
    for (const auto& [from, to] : table) out = replace_all(std::move(out), from, to);
    return out;
}

std::vector<std::string> candidate_urls(const std::string& url, const std::vector<std::string>& mirror_bases,
                                        const InstallEndpoints& endpoints) {
    std::vector<std::string> out{url};
    for (const auto& mirror : mirror_bases) {
        std::string rewritten = rewrite_for_mirror(url, mirror, endpoints);
        if (std::find(out.begin(), out.end(), rewritten) == out.end()) out.push_back(std::move(rewritten));
    }
    return out;
}

std::vector<std::string> installation_mirror_bases(const InstallEndpoints& endpoints) {
    return {endpoints.mirror_base_1, endpoints.mirror_base_2};
}

std::string rewrite_metadata_for_mirror(const std::string& url, const std::string& mirror,
                                        const InstallEndpoints& e) {
    std::string out = replace_all(url, e.manifest_origin, mirror);
    out = replace_all(std::move(out), e.metadata_origin, mirror);
    return replace_all(std::move(out), e.data_origin, mirror);
}

}  // namespace orvel::download
