/*
 * Splits a Maven coordinate into its pieces and joins them into the file's path in a repository.
 */
#include "platform/maven.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/text.h"

namespace orvel {

std::optional<MavenCoordinate> MavenCoordinate::parse(std::string_view text) {
    // The extension is the last piece's tail, as the loaders' installers read their coordinates.
    std::string extension = "jar";
    const auto last_colon = text.rfind(':');
    // Searching from the last colon leaves an earlier '@' alone: "g:a:1@zip" has the extension
    // zip, while "g:a@b:1" keeps '@' in the artifact and ends in jar.
    const auto at = text.find('@', last_colon == std::string_view::npos ? 0 : last_colon);
    if (at != std::string_view::npos) {
        extension = std::string(text.substr(at + 1));
        if (extension.empty()) return std::nullopt;
        text = text.substr(0, at);
    }
    const auto pieces = split_on(text, ':');
    if (pieces.size() < 3) return std::nullopt;
    MavenCoordinate out{std::string(pieces[0]), std::string(pieces[1]), std::string(pieces[2]), std::nullopt,
                        std::move(extension), pieces.size()};
    if (pieces.size() == 4) out.classifier = std::string(pieces[3]);
    return out;
}

std::string MavenCoordinate::relative_path() const {
    std::string folder = group;
    // Only the group's dots become folders; the version keeps its own. "org.demo:core:1.2:linux"
    // gives "org/demo/core/1.2/core-1.2-linux.jar".
    std::replace(folder.begin(), folder.end(), '.', '/');
    const std::string file = classifier ? fmt::format("{}-{}-{}.{}", artifact, version, *classifier, extension)
                                        : fmt::format("{}-{}.{}", artifact, version, extension);
    return fmt::format("{}/{}/{}/{}", folder, artifact, version, file);
}

}  // namespace orvel
