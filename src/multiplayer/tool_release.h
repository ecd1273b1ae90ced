#pragma once
// The one release of the room tool that this build fetches and runs, and the names derived from it.
#include <string>
#include <vector>

#include "platform/endpoints.h"

namespace orvel::multiplayer {

struct ToolRelease {
    std::string version;            // "0.4.2"
    std::string platform;           // the tool's build for this system, "linux-x86_64"
    std::string archive_sha256;     // lower-case hexadecimal; empty: this build has no pin
    std::string executable_sha256;  // the executable inside the archive; empty: no pin

    // "terracotta-{version}-{platform}-pkg.tar.gz"
    std::string archive_name() const;
    // "terracotta-{version}-{platform}": an archive entry whose path holds it is the executable.
    std::string entry_pattern() const;
    // Each release mirror completed with "/v{version}/{archive name}", in the order tried.
    std::vector<std::string> mirror_urls(const RoomsEndpoints& endpoints) const;
};

// The build's release, with the digests the endpoints name when they name any.
ToolRelease pinned_release(const RoomsEndpoints& endpoints);

}  // namespace orvel::multiplayer
