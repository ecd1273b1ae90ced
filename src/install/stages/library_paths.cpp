#include "install/stages/library_paths.h"

#include <vector>

#include <fmt/format.h>

namespace orvel::install {

std::optional<std::string> maven_relative_path(const std::string& coordinate) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto colon = coordinate.find(':', start);
        pieces.push_back(coordinate.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (pieces.size() < 3) return std::nullopt;
    std::string group = pieces[0];
    for (auto& c : group)
        if (c == '.') c = '/';
    const std::string& artifact = pieces[1];
    const std::string& version = pieces[2];
    std::string file = pieces.size() == 4 ? fmt::format("{}-{}-{}.jar", artifact, version, pieces[3])
                                          : fmt::format("{}-{}.jar", artifact, version);
    return fmt::format("{}/{}/{}/{}", group, artifact, version, file);
}

}  // namespace orvel::install
