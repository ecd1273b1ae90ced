#pragma once
// The generic downloader: any address into a file the caller names, in parallel ranged pieces of
// 2 MiB when the server offers byte ranges and announces the length, otherwise as one stream, with
// `download-file-progress` events. The file appears at its path only once it is complete. Self-update
// fetches its package through it too. It neither reads nor clears the installation's cancel flag.
#include <string>

#include "platform/diagnostics.h"
#include "platform/events.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::download {

// Answers `save_path` exactly as given.
Result<std::string> download_file(Emitter& events, Diagnostics& log, const InstallTimings& timings,
                                  const std::string& url, const std::string& save_path);

// "{scheme}://{host}" of the url, or the url itself when it does not parse as an address.
std::string referer_for(const std::string& url);

}  // namespace orvel::download
