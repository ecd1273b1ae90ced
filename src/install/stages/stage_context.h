#pragma once
// What the stages of one installation share: the download environment (client, addresses, limits,
// mirror bases, events, diagnostics, cancel flag) and the version being installed.
#include <filesystem>
#include <optional>
#include <string>

#include "core/loader.h"

#include "download/mirror_download.h"
#include "platform/http.h"
#include "platform/timings.h"
#include "install/stages/stage_progress.h"

namespace orvel::install {

struct StageContext {
    download::DownloadEnv downloads;
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;  // <game folder>/versions/<version name>
    std::string version;                // the manifest id
    std::string version_name;           // the version folder's name
    std::optional<Loader> loader;       // none: the plain game
};

// The one HTTP client's options every request of an installation goes through: a desktop browser's
// user agent, connections shared between the parallel passes.
http::ClientOptions installation_client_options(const InstallTimings& timings);

// True when the shared cancel flag is set.
bool is_cancelled(const StageContext& run);

}  // namespace orvel::install
