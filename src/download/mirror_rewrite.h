#pragma once
// Official addresses rewritten onto the community mirror service, and the ordered list of addresses a
// file download tries.
#include <string>
#include <vector>

#include "platform/endpoints.h"
#include "platform/text.h"

namespace orvel::download {

// `url` with every official base text replaced, in the fixed order, by its place on mirror base `mirror`.
std::string rewrite_for_mirror(const std::string& url, const std::string& mirror, const InstallEndpoints& endpoints);

// `url` with the three metadata origins (manifest, metadata, data) moved onto mirror base `mirror`:
// where version documents and asset indexes live on the mirror.
std::string rewrite_metadata_for_mirror(const std::string& url, const std::string& mirror,
                                        const InstallEndpoints& endpoints);

// The url itself first, then its rewrite for each mirror base, skipping rewrites already listed.
std::vector<std::string> candidate_urls(const std::string& url, const std::vector<std::string>& mirror_bases,
                                        const InstallEndpoints& endpoints);

// The installation's mirror base list: the first and the second mirror base, in that order.
std::vector<std::string> installation_mirror_bases(const InstallEndpoints& endpoints);

}  // namespace orvel::download
