#pragma once
// What an installed version needs to start, read from the game folder: its document and every
// document it stands on (inheritsFrom, followed up the chain) read as one, the main class, the client
// file, the class path, the asset index, the natives, the logging configuration and the Java it needs.
// Nothing is downloaded here; whether the files are all there is the pre-launch check's to say.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/json.h"
#include "platform/result.h"
#include "version/chain.h"

namespace orvel::launch {

// The game's own logging configuration (`logging.client`): the file the installation fetched into
// assets/log_configs and the JVM argument naming it; or, for a log4j before 2.10 whose documents name
// none, the launcher's own there (log4j_guard.h).
struct LoggingConfig {
    std::filesystem::path file;
    std::string argument;  // ${path} already filled
    bool launchers_own = false;  // written by the launch itself, never fetched
};

struct LaunchVersionInfo {
    std::string version_name;
    std::filesystem::path version_dir;  // also the game's working folder
    Json document;                      // the version's own document
    std::optional<std::string> inherits_from;  // the own document's inheritsFrom
    std::vector<std::string> parents;   // the versions it stands on that have a document, nearest first
    Json merged;                        // the version and its parents read as one document
    std::string version_id;
    std::string version_type;           // the document's `type`
    std::string main_class;
    std::string asset_index;            // the index id; "legacy" when no document gives one
    std::filesystem::path asset_index_file;
    bool asset_index_named = false;     // a document names the index (else the game gets "legacy")
    std::string game_assets;            // where old versions read their assets from (${game_assets})
    std::optional<std::string> client_jar;   // the client file found
    std::filesystem::path client_target;     // where it is fetched to when none is found
    bool client_on_class_path = true;   // false for the module-path bootstrap, which names it itself
    std::vector<std::string> library_paths;  // class path libraries in order, each library once
    std::string class_path;
    std::vector<std::filesystem::path> native_archives;  // legacy natives archives this system uses
    std::vector<std::string> native_dirs;    // the natives folders that exist
    std::string java_library_path;
    std::uint32_t java_major = 8;       // the Java the version needs
    std::optional<LoggingConfig> logging;
};


// The Java major version the merged document asks for (`javaVersion.majorVersion`); when it names
// none, what the game version at the bottom of the chain needs by its id.
std::uint32_t java_needed(const version::VersionChain& chain);

// Reads versions/<name>/<name>.json (and its parents) below `game_dir`. The two lines about the
// document's path go to `log`. Fails as version::read_version_chain does, with the chain's fault,
// and as version::check_launch_document does.
Result<LaunchVersionInfo> load_launch_version(const std::filesystem::path& game_dir, const std::string& name,
                                              Diagnostics& log);

}  // namespace orvel::launch
