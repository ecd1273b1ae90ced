#pragma once
// The game version the installation benchmarks serve from a local static server: where the launcher
// is pointed, and the metadata files laid out as the official origins and the first mirror have them.
#include <filesystem>
#include <string>

#include "platform/endpoints.h"
#include "platform/json.h"

namespace orvel::bench {

// The local static server's address, without a trailing slash.
std::string local_base(int port);

// Every installation origin and mirror on the local server, each under a folder of its own, so no
// request of a benchmark leaves the machine.
InstallEndpoints local_install_endpoints(int port);

struct SyntheticVersion {
    std::string id;                   // the version's name in the manifest and its document's file name
    std::string index_id;             // the asset index's name and file name
    Json objects = Json::object();    // the asset index's objects
    Json libraries = Json::array();   // the version document's libraries
    std::string client;               // the client jar's bytes
};

// Writes the client jar, the asset index, the version document and the manifest listing it below
// `www`, with addresses on `base`; metadata goes to the official origins and to the first mirror,
// which the installation asks first. Answers the client jar's SHA-1.
std::string write_version(const std::filesystem::path& www, const std::string& base, const SyntheticVersion& version);

}  // namespace orvel::bench
