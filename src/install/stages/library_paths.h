#pragma once
// Paths taken from version documents and indexes stay inside their folders.
#include <filesystem>
#include <optional>
#include <string>

namespace orvel::install {

// `relative` as a path below its root: none when it is empty, absolute, or holds a ".." component,
// a NUL or a control character.
std::optional<std::filesystem::path> contained_relative(const std::string& relative);

// The Maven layout of a coordinate group:artifact:version[:classifier]; none with fewer than three
// pieces. Pieces after the fourth are ignored.
std::optional<std::string> maven_relative_path(const std::string& coordinate);

}  // namespace orvel::install
