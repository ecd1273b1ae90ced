#pragma once
// The client's processors of an installer profile run the way the installer runs them, each as a
// Java process of its own: the profile's `data` resolved ([coordinate] a file under `libraries`,
// 'literal' its text, /entry a file of the archive extracted to a working folder), the tokens of its
// arguments filled, its jar's Main-Class read from the jar's manifest, its outputs checked by SHA-1
// before (all right: it is skipped) and after it runs. A ticker keeps the page informed while they
// run; a cancel takes effect between two processors; the whole run is held to the installer's limit.
// The game's client mappings, which a DOWNLOAD_MOJMAPS processor would fetch from the game's own
// host alone, come through the installation's mirrored download when the game's document names them.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "download/download_log.h"
#include "download/mirror_download.h"
#include "install/loaders/installer_profile.h"
#include "platform/events.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::install {

struct ProcessorRun {
    const InstallerArchive& installer;
    const ProcessorProfile& profile;
    std::string loader;                // "Forge", "NeoForge"
    std::string java;                  // the executable the processors run under
    std::filesystem::path game_dir;    // {ROOT}; its `libraries` is {LIBRARY_DIR}
    std::filesystem::path client_jar;  // {MINECRAFT_JAR}
    // Where /entries of `data` are extracted; made afresh and removed by the run.
    std::filesystem::path work_dir;
    const download::DownloadEnv& downloads;  // events, log, timings, cancel flag, mirrored downloads
    // downloads.client_mappings of the game's document ({url, sha1}); none when it names none.
    std::optional<std::pair<std::string, std::string>> client_mappings = std::nullopt;
};

Result<void> run_processors(const ProcessorRun& run);

// The Main-Class a jar's manifest names in its main section (attribute names in any letter case,
// continuation lines joined); none when there is none or it is no Java class name.
std::optional<std::string> manifest_main_class(std::string_view manifest);

}  // namespace orvel::install
