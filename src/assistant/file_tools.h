#pragma once
// The read-only file tools the model runs without asking: list a folder of the game folder, read a
// text file of it.
#include <filesystem>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::assistant {

// Lists `path` (game folder relative; missing, not a text or empty: the game folder itself), at most
// 200 entries in the file system's order, one "DIR  name" or "FILE name" line each.
Result<std::string> exec_list_dir(const std::filesystem::path& game_dir, const Json& arguments);

// The text of `path`, cut to `max_chars` characters (default 20000); a file holding a NUL byte is
// not read. The settings file is refused.
Result<std::string> exec_read_file(const std::filesystem::path& game_dir, const std::filesystem::path& config_path,
                                   const Json& arguments);

}  // namespace orvel::assistant
