#pragma once
// The addresses a service's file is fetched from, in the order they are tried.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/endpoints.h"

namespace orvel::content {

// The four addresses of a Modrinth file: itself, itself with "?orvel=<now_ms>", and the same two on
// the alternate origin (the primary and then the raw origin rewritten onto it).
std::vector<std::string> modrinth_fallback_urls(const std::string& url, const ContentEndpoints& endpoints,
                                                std::uint64_t now_ms);

// The edge address of a CurseForge file without one: "<edge>/files/<head>/<tail>/<name>", the head the
// first four digits of the file number and the tail the rest without leading zeros ("0" when none).
std::string curseforge_edge_url(const ContentEndpoints& endpoints, std::uint64_t file_id, const std::string& file_name);

}  // namespace orvel::content
