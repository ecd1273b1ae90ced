#pragma once
// A version's mods folder: listing its mods, switching one off (the suffix ".disabled" appended to
// its file name) and on again, deleting one, and opening the folder. Every version and file name is
// one plain path component; the name left after removing ".disabled" is checked too.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/opener.h"
#include "platform/result.h"

namespace orvel::content {

struct ModFileInfo {
    std::string file_name;
    std::string display_name;
    bool enabled = true;
    std::uint64_t size = 0;
};

Json to_json(const ModFileInfo& info);

// Case-insensitive order of two display names: both lower-cased (full Unicode lower-casing), then
// compared as UTF-8 bytes, a prefix first. Answers <0, 0 or >0.
int compare_display_names(std::string_view a, std::string_view b);

// <game folder>/versions/<version>/mods, after the plain-name check of `version`.
Result<std::filesystem::path> mods_folder(const std::filesystem::path& game_dir, const std::string& version);

// Mod files directly in `mods` (regular files, links followed, ending in ".disabled" or ".jar"),
// ordered by compare_display_names; an empty list when the folder cannot be listed.
std::vector<ModFileInfo> list_mod_files(const std::filesystem::path& mods);

// `file_name` with or without its ".disabled" suffix.
Result<void> toggle_mod_file(const std::filesystem::path& mods, const std::string& file_name, bool enabled);
Result<void> delete_mod_file(const std::filesystem::path& mods, const std::string& file_name);
// Creates the folder when missing and opens it with the system opener.
Result<void> open_mods_folder(const std::filesystem::path& mods, Opener& opener);

}  // namespace orvel::content
