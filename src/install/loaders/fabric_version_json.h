#pragma once
// A freshly installed game version's document turned into a Fabric version's, in place: Fabric's
// main class, the intermediary mappings' and the loader's own library entries, the profile's
// libraries and arguments appended. Every
// other member stays; the file is rewritten in key order.
#include <filesystem>
#include <string>

#include "platform/diagnostics.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

// `fabric_maven` is the Fabric repository's base (the own entries' `url` is it plus "/");
// `loader_coordinate` and `intermediary_coordinate` may be empty (no entry then). The intermediary
// entry goes ahead of the loader's, as the service's own launch profile orders them. What was changed
// is said on `log`.
Result<void> modify_version_json_for_fabric(const std::filesystem::path& version_dir, const std::string& version_name,
                                            const Json& profile, const std::string& loader_coordinate,
                                            const std::string& fabric_maven, Diagnostics& log,
                                            const std::string& intermediary_coordinate = {});

}  // namespace orvel::install
