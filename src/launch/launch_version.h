#pragma once
// What an installed version needs to start, read from the game folder: its document and its
// parent's (inheritsFrom), the main class, the client file, the class path, the asset index and the
// natives folders. Nothing is downloaded or repaired here: what is missing is left out or defaulted.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::launch {

struct LaunchVersionInfo {
    std::string version_name;
    std::filesystem::path version_dir;  // also the game's working folder
    Json document;
    std::optional<std::string> inherits_from;
    std::optional<Json> parent_document;
    std::string version_id;
    std::string main_class;
    std::string asset_index;
    std::optional<std::string> client_jar;
    std::vector<std::string> library_paths;
    bool forge_like = false;
    std::string class_path;
    std::vector<std::string> native_dirs;
    std::string java_library_path;
};

// The relative library path of one `libraries` entry: downloads.artifact.path, else the Maven
// coordinate of `name`, with "/" between its components; none for other shapes and for paths that
// do not stay below the libraries folder (files::relative_path).
std::optional<std::string> library_relative_path(const Json& library);

// Reads versions/<name>/<name>.json (and its parent's) below `game_dir`. The two lines about the
// document's path go to `log`. Fails with "版本 {} 未安装，请先下载" when the document is missing, or
// with the system's or the parser's own text.
Result<LaunchVersionInfo> load_launch_version(const std::filesystem::path& game_dir, const std::string& name,
                                              Diagnostics& log);

}  // namespace orvel::launch
