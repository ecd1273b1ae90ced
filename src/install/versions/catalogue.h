#pragma once
// The official version list for the page: the manifest fetched anew on every call (mirror first,
// then the official service), the entries fit to offer, each with a category for filters and icons.
#include <string>
#include <string_view>
#include <vector>

#include "platform/endpoints.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::install {

struct VersionManifestItem {
    std::string id;
    std::string release_time;
    std::string category;  // release, snapshot, april_fool, ancient, unknown
};

Json to_json(const VersionManifestItem& item);

bool is_april_fool(std::string_view id);
Result<std::vector<VersionManifestItem>> parse_versions(const Json& manifest);

// Asks the first mirror base, then the official manifest service.
Result<std::vector<VersionManifestItem>> official_versions(const InstallEndpoints& endpoints,
                                                           const InstallTimings& timings);

}  // namespace orvel::install
