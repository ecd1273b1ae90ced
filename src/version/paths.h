#pragma once
// Where an installed version lives in the game folder: versions/<name>, its document
// versions/<name>/<name>.json, and the game's working folders inside it (each version keeps its
// own mods, saves and packs). `name` is a version folder's name the caller has checked as one plain
// name (files::is_plain_name).
#include <filesystem>
#include <string_view>

namespace orvel::version {

std::filesystem::path version_folder(const std::filesystem::path& game_dir, std::string_view name);
std::filesystem::path document_path(const std::filesystem::path& game_dir, std::string_view name);
// The document of the version `name` as it is named inside `folder`: a folder just renamed still
// holds the document under its old name.
std::filesystem::path document_in(const std::filesystem::path& folder, std::string_view name);

// The game's working folders of a version, made by the installation and again before each launch.
inline constexpr const char* WORKING_FOLDERS[] = {"mods", "saves", "resourcepacks", "screenshots", "logs",
                                                  "crash-reports", "shaderpacks"};

}  // namespace orvel::version
