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

// The release this build was made for, with the digests it pins (empty when it pins none).
ToolRelease built_release();

// The release the room commands fetch and run. The pins are what keeps a mirror that serves another
// program (or an endpoints file that names another mirror) from having it run as the user, so a build
// that pins a digest keeps its pins whatever the endpoints say. Only a build that pins nothing, where
// rooms are otherwise unavailable, takes both digests from the endpoints: the end-to-end run serves a
// stand-in whose digests are known only once the build has made it.
ToolRelease pinned_release(ToolRelease built, const RoomsEndpoints& endpoints);

}  // namespace orvel::multiplayer
