#include "version/paths.h"

#include <string>

namespace orvel::version {

std::filesystem::path version_folder(const std::filesystem::path& game_dir, std::string_view name) {
    return game_dir / "versions" / std::string(name);
}

std::filesystem::path document_path(const std::filesystem::path& game_dir, std::string_view name) {
    return document_in(version_folder(game_dir, name), name);
}

std::filesystem::path document_in(const std::filesystem::path& folder, std::string_view name) {
    return folder / (std::string(name) + ".json");
}

}  // namespace orvel::version
