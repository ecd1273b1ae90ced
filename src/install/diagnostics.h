#pragma once
// Standard-error diagnostics of the downloaders and stages (the installation log is download_log.h).
#include <string_view>

namespace orvel::install {

// Writes `text` as it stands, in one piece, so lines of parallel downloads do not interleave.
void say(std::string_view text);
// The same with a line feed added.
void say_line(std::string_view text);

}  // namespace orvel::install
