#pragma once
// A freshly installed game version's document turned into a Fabric version's, in place: Fabric's
// main class, the loader's own library entry, the profile's libraries and arguments appended. Every
// other member stays; the file is rewritten in key order.
#include <filesystem>
#include <string>

#include "platform/diagnostics.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

// `fabric_maven` is the Fabric repository's base (the loader entry's `url` is it plus "/");
// `loader_coordinate` may be empty (no loader entry then). What was changed is said on `log`.
Result<void> modify_version_json_for_fabric(const std::filesystem::path& version_dir, const std::string& version_name,
                                            const Json& profile, const std::string& loader_coordinate,
                                            const std::string& fabric_maven, Diagnostics& log);

}  // namespace orvel::install
