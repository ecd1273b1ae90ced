#include "content/file_addresses.h"

#include <fmt/format.h>

#include "platform/text.h"

namespace orvel::content {

std::vector<std::string> modrinth_fallback_urls(const std::string& url, const ContentEndpoints& endpoints,
                                                std::uint64_t now_ms) {
    const std::string stamp = fmt::format("?orvel={}", now_ms);
    const std::string alternate = replace_all(replace_all(url, endpoints.modrinth_primary, endpoints.modrinth_alternate),
                                              endpoints.modrinth_raw, endpoints.modrinth_alternate);
    return {url, url + stamp, alternate, alternate + stamp};
}

std::string curseforge_edge_url(const ContentEndpoints& endpoints, std::uint64_t file_id, const std::string& file_name) {
    const std::string digits = std::to_string(file_id);
    const std::string head = digits.substr(0, 4);
    // The digits after the fourth without their leading zeros; "0" when nothing else is left.
    const std::size_t rest = digits.find_first_not_of('0', 4);
    const std::string tail = rest == std::string::npos ? std::string("0") : digits.substr(rest);
    return fmt::format("{}/files/{}/{}/{}", endpoints.curseforge_edge, head, tail, file_name);
}

}  // namespace orvel::content
