#pragma once
// The installation of one game version with an optional mod loader: checks the request, prepares the
// version folder and its log, builds the one HTTP client every stage shares, and runs the stages in
// order (manifest and document, client, libraries, assets, natives, loader), reporting through
// `download-progress`. The content library runs the same body for a modpack's game version.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/loader.h"
#include "download/download_log.h"
#include "launch/java_discovery.h"
#include "platform/endpoints.h"
#include "platform/events.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel {
class AppState;
}

namespace orvel::install {

struct DownloadConfig {
    std::string version;
    std::string display_name;
    std::optional<Loader> loader;  // none: the plain game
    std::string loader_version;
    bool install_fabric_api = false;
    // The request's loader when it names none that is installed here (the request's "none" is the
    // plain game): the installation refuses it by this name before anything is made.
    std::optional<std::string> unsupported_loader = std::nullopt;
};

// From the command's `config` argument: an object with the five keys, or the array of the five values
// in that order; its `loader` read once, exactly: "none", a name parse_loader reads, or any other text
// (unsupported_loader). The error names the key.
Result<DownloadConfig> download_config_from_json(const Json& value);

// The request's loader as it named it: "none", the loader's name or the unsupported text.
std::string loader_text(const DownloadConfig& config);

// Where the Forge and NeoForge installers look for the Java they run under: launch's discovery in
// start-up's environment.
using InstallerJava = launch::JavaSearchPlaces;

struct InstallServices {
    AppState& state;           // the game folder and the shared cancel flag
    Emitter& events;
    const Endpoints& endpoints;
    const Timings& timings;
    download::DownloadLog& log;
    const InstallerJava& java;
    // False when the caller cleared the cancel flag itself at the start of a longer job (a modpack),
    // so that a cancel pressed during its earlier steps still counts here.
    bool forget_earlier_cancel = true;
    // Where the loader stage notes what it made outside the version folder (a loader installer's
    // file and folders), for a caller that undoes the installation when a later step fails.
    std::vector<std::filesystem::path>* leftovers = nullptr;
};

Result<void> install_game(const InstallServices& services, const DownloadConfig& config);
// The same installation into the version folder `folder_name` (a plain name, checked) instead of the
// one named after `config.version`: the document and the client file take the folder's name. A
// modpack installed under a name of the user's goes straight into its own folder this way.
Result<void> install_game(const InstallServices& services, const DownloadConfig& config, const std::string& folder_name);

}  // namespace orvel::install
