#pragma once
// The room tool's executable in the game folder: fetched from the release mirrors on first use,
// checked against the build's pinned digests, and checked again before every start.
#include <filesystem>

#include "download/download_log.h"
#include "multiplayer/tool_release.h"
#include "platform/endpoints.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::multiplayer {

// `terracotta` in the game folder: the executable (`terracotta` in it) and, while it is fetched, the
// release archive.
std::filesystem::path tool_folder(const std::filesystem::path& game_dir);
std::filesystem::path tool_executable(const std::filesystem::path& game_dir);

// The executable's path once it is there and has the pinned digest. A copy with another digest (a
// torn write, a changed file) is removed and fetched again. The archive is fetched from each mirror in
// turn until one answers, must have its pinned digest before anything in it is read, and only a
// regular file whose path holds the release's entry pattern (and does not end in ".pkg") becomes the
// executable, written under a temporary name and renamed into place. The archive never stays behind.
Result<std::filesystem::path> terracotta_ensure_binary(const std::filesystem::path& game_dir, const ToolRelease& release,
                                                       const RoomsEndpoints& endpoints, const RoomsTimings& timings,
                                                       download::DownloadLog& log);

}  // namespace orvel::multiplayer
