#pragma once
// What a launch finds missing, brought back by the installation's own downloads: the same jobs the
// stages make from the version's documents (the official address first, then the mirrors, every
// file checked against the hash its document gives), so that the game starts as the official launcher
// and the peers start it, after a repair, instead of crashing on a missing class. And the request
// that installs a version once more, for the page's offer to repair it.
#include <filesystem>
#include <optional>
#include <string>

#include "download/download_log.h"
#include "launch/launch_files.h"
#include "platform/endpoints.h"
#include "platform/events.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::install {

struct RepairServices {
    Emitter& events;
    const Endpoints& endpoints;
    const Timings& timings;
    download::DownloadLog& log;
};

// Fetches each missing file of `request`: the client file, libraries (several at once), the natives
// archives (unpacked again, as is a natives folder that is missing), the asset index and the logging
// configuration. Files it cannot fetch stay missing; the answer is the first failure's text.
Result<void> repair_launch_files(const RepairServices& services, const launch::RepairRequest& request);

// The `download_game` config that installs `version_name` once more into its own folder (an
// installation keeps the files that are good): the game version and the loader with its version, as
// its document shows them. None for a version the launcher cannot install as it is: one written by
// a loader's own installer on top of another (inheritsFrom), one whose folder is named otherwise
// than its game version, one whose loader version its document does not tell.
std::optional<Json> reinstall_request(const std::filesystem::path& game_dir, const std::string& version_name);

// The `download_game` config that installs `parent`, a version another stands on whose document is
// not there (a player deleted it): the game version of that name, which is what a loader's document
// stands on. None for a name that is no plain folder name or a version that is installed.
std::optional<Json> parent_install_request(const std::filesystem::path& game_dir, const std::string& parent);

// All three, as the launch takes them.
launch::LaunchRepair launch_repair(const RepairServices& services);

}  // namespace orvel::install
