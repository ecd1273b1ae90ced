#pragma once
// A copy that never replaces a file and never leaves a partial one under its final name.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/result.h"

namespace orvel::music {

namespace fs = std::filesystem;

// Streams `source` through the verified-file writer into `folder` and moves it into place under
// `next_name(attempt)` (attempt 0, 1, ...) by a move that refuses an existing name, trying the next
// name while one is taken. The source must keep the size it had when the copy began, or the copy is
// dropped. Gives the name used; on failure nothing is left behind and the error is the system's text.
Result<std::string> copy_exclusive(const fs::path& source, const fs::path& folder,
                                   const std::function<std::string(unsigned attempt)>& next_name);

}  // namespace orvel::music
