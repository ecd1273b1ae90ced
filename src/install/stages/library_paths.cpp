#include "install/stages/library_paths.h"

#include "platform/maven.h"

namespace orvel::install {

std::optional<std::string> maven_relative_path(const std::string& coordinate) {
    auto parsed = MavenCoordinate::parse(coordinate);
    if (!parsed) return std::nullopt;
    return parsed->relative_path();
}

}  // namespace orvel::install
