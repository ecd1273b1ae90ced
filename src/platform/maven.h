#pragma once
// A Maven coordinate, group:artifact:version[:classifier][@extension], and where the repository
// layout keeps its file: how version documents, loader profiles and installers name their libraries
// (an installer's processors name mappings and archives by it too: "...:mappings@txt", "...@zip").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

struct MavenCoordinate {
    std::string group, artifact, version;
    std::optional<std::string> classifier;  // the fourth piece, when there are exactly four
    std::string extension = "jar";          // after an '@' that ends the text; "jar" without one
    std::size_t pieces = 0;                 // how many the text had; pieces after the fourth are ignored

    // None with fewer than three pieces, or with an '@' that names no extension.
    static std::optional<MavenCoordinate> parse(std::string_view text);

    // "<group with / for .>/<artifact>/<version>/<artifact>-<version>[-<classifier>].<extension>"
    std::string relative_path() const;
};

}  // namespace orvel
