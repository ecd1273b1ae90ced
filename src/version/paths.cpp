#include "version/paths.h"

#include <string>

namespace orvel::version {

std::filesystem::path version_folder(const std::filesystem::path& game_dir, std::string_view name) {
    return game_dir / "versions" / std::string(name);
}

std::filesystem::path document_path(const std::filesystem::path& game_dir, std::string_view name) {
    return version_folder(game_dir, name) / (std::string(name) + ".json");
}

}  // namespace orvel::version
