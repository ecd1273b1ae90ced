#pragma once
// What the stages of one installation share: the download environment (client, addresses, limits,
// mirror bases, events, cancel flag) and the version being installed.
#include <filesystem>
#include <string>

#include "install/mirror_download.h"

namespace orvel::install {

struct InstallRun {
    DownloadEnv downloads;
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;  // <game folder>/versions/<version name>
    std::string version;                // the manifest id
    std::string version_name;           // the version folder's name
    std::string loader;                 // as the request gives it
};

// One `download-progress` event with a stage text and an overall percentage.
void emit_progress(Emitter& events, const std::string& stage, int progress);

// True when the shared cancel flag is set.
bool is_cancelled(const InstallRun& run);

}  // namespace orvel::install
