#include "platform/maven.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/text.h"

namespace orvel {

std::optional<MavenCoordinate> MavenCoordinate::parse(std::string_view text) {
    const auto pieces = split_on(text, ':');
    if (pieces.size() < 3) return std::nullopt;
    MavenCoordinate out{std::string(pieces[0]), std::string(pieces[1]), std::string(pieces[2]), std::nullopt,
                        pieces.size()};
    if (pieces.size() == 4) out.classifier = std::string(pieces[3]);
    return out;
}

std::string MavenCoordinate::relative_path() const {
    std::string folder = group;
    std::replace(folder.begin(), folder.end(), '.', '/');
    const std::string file = classifier ? fmt::format("{}-{}-{}.jar", artifact, version, *classifier)
                                        : fmt::format("{}-{}.jar", artifact, version);
    return fmt::format("{}/{}/{}/{}", folder, artifact, version, file);
}

}  // namespace orvel
