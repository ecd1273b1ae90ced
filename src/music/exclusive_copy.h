#pragma once
// A copy that never replaces a file and never leaves a partial one under its final name.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/result.h"

namespace orvel::music {

namespace fs = std::filesystem;

// Streams `source` into a temporary sibling in `folder` and moves it into place under
// `next_name(attempt)` (attempt 0, 1, ...) by a rename that refuses an existing name, trying the next
// name while one is taken. The source must stay as long as it was when opened, or the copy is dropped.
// Gives the name used; on failure nothing is left behind and the error is the system's text.
Result<std::string> copy_exclusive(const fs::path& source, const fs::path& folder,
                                   const std::function<std::string(unsigned attempt)>& next_name);

}  // namespace orvel::music
