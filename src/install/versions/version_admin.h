#pragma once
// Renaming and deleting installed versions. A rename moves the folder, gives the document and the
// client file the new name, and points the versions that inherit from it at the new name.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace orvel::install {

Result<void> rename_version(const std::filesystem::path& game_dir, const std::string& old_name,
                            const std::string& new_name);
Result<void> delete_version(const std::filesystem::path& game_dir, const std::string& name);

}  // namespace orvel::install
