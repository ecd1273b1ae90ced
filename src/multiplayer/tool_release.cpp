#include "multiplayer/tool_release.h"

#include <fmt/format.h>

#include "platform/text.h"

namespace orvel::multiplayer {

std::string ToolRelease::archive_name() const { return fmt::format("terracotta-{}-{}-pkg.tar.gz", version, platform); }

std::string ToolRelease::entry_pattern() const { return fmt::format("terracotta-{}-{}", version, platform); }

std::vector<std::string> ToolRelease::mirror_urls(const RoomsEndpoints& endpoints) const {
    std::vector<std::string> urls;
    for (const std::string* base : {&endpoints.release_mirror_1, &endpoints.release_mirror_2,
                                    &endpoints.release_mirror_3, &endpoints.release_mirror_4}) {
        if (base->empty()) continue;
        urls.push_back(fmt::format("{}/v{}/{}", *base, version, archive_name()));
    }
    return urls;
}

ToolRelease built_release() {
    return ToolRelease{
        .version = ORVEL_TERRACOTTA_VERSION,
        .platform = ORVEL_TERRACOTTA_PLATFORM,
        .archive_sha256 = ascii_lower(ORVEL_TERRACOTTA_ARCHIVE_SHA256),
        .executable_sha256 = ascii_lower(ORVEL_TERRACOTTA_EXECUTABLE_SHA256),
    };
}

ToolRelease pinned_release(ToolRelease built, const RoomsEndpoints& endpoints) {
    if (!built.archive_sha256.empty() || !built.executable_sha256.empty()) return built;
    built.archive_sha256 = ascii_lower(endpoints.archive_sha256);
    built.executable_sha256 = ascii_lower(endpoints.executable_sha256);
    return built;
}

}  // namespace orvel::multiplayer
