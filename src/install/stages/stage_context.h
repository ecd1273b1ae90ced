#pragma once
// What the stages of one installation share: the download environment (client, addresses, limits,
// mirror bases, events, diagnostics, cancel flag) and the version being installed.
#include <filesystem>
#include <string>

#include "install/download/mirror_download.h"
#include "install/stages/stage_progress.h"

namespace orvel::install {

struct StageContext {
    DownloadEnv downloads;
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;  // <game folder>/versions/<version name>
    std::string version;                // the manifest id
    std::string version_name;           // the version folder's name
    std::string loader;                 // as the request gives it
};

// True when the shared cancel flag is set.
bool is_cancelled(const StageContext& run);

}  // namespace orvel::install
