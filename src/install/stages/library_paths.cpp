#include "install/stages/library_paths.h"

#include <vector>

#include <fmt/format.h>

namespace orvel::install {

std::optional<std::filesystem::path> contained_relative(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return std::nullopt;
    for (char c : relative)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':') return std::nullopt;
    std::filesystem::path path(relative);
    if (path.is_absolute()) return std::nullopt;
    for (const auto& part : path)
        if (part == "..") return std::nullopt;
    return path;
}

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
