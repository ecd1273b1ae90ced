#pragma once
// Imports into the music library: chosen files into a playlist, or a whole folder as a playlist of
// its own name. Files are copied, never moved, and a copy never replaces a file of the playlist.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/result.h"

namespace orvel::music {

namespace fs = std::filesystem;

struct ImportResult {
    std::uint32_t imported = 0;
    std::uint32_t skipped = 0;  // entries not copied, for any reason
};

// Copies one song into the playlist folder under the first name free in `taken` and on disk. Gives the
// name used, or none when the source is no usable song (no UTF-8 file name, not an audio type) or the
// copy failed (a line to `diagnostics`). The caller adds the name to `taken`.
std::optional<std::string> copy_into_playlist(const fs::path& playlist, const fs::path& source,
                                              const std::set<std::string>& taken, Diagnostics& diagnostics);

// Every file below `folder`, depth first: folders reached through links are walked once each (a link
// back into the tree ends there), folders named with a leading "." are not walked.
std::vector<fs::path> collect(const fs::path& folder);

// `paths` into the playlist (created when missing), in order; what is no regular file is skipped.
Result<ImportResult> import_paths(const fs::path& root, std::string_view playlist, const std::vector<std::string>& paths,
                                  Diagnostics& diagnostics);

// Every song below `folder` into the playlist named after the folder, in path order.
Result<ImportResult> import_folder(const fs::path& root, const fs::path& folder, Diagnostics& diagnostics);

}  // namespace orvel::music
