#pragma once
// A Maven coordinate, group:artifact:version[:classifier], and where the repository layout keeps its
// jar: how version documents, loader profiles and installers name their libraries.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

struct MavenCoordinate {
    std::string group, artifact, version;
    std::optional<std::string> classifier;  // the fourth piece, when there are exactly four
    std::size_t pieces = 0;                 // how many the text had; pieces after the fourth are ignored

    // None with fewer than three pieces.
    static std::optional<MavenCoordinate> parse(std::string_view text);

    // "<group with / for .>/<artifact>/<version>/<artifact>-<version>[-<classifier>].jar"
    std::string relative_path() const;
};

}  // namespace orvel
