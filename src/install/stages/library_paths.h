#pragma once
// The Maven layout of library coordinates. Paths taken from version documents and indexes are kept
// inside their folders by files::relative_path (a backslash separating, as on the system that wrote them).
#include <optional>
#include <string>

namespace orvel::install {

// The Maven layout of a coordinate group:artifact:version[:classifier]; none with fewer than three
// pieces. Pieces after the fourth are ignored.
std::optional<std::string> maven_relative_path(const std::string& coordinate);

}  // namespace orvel::install
