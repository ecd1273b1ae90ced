#pragma once
// Text helpers of the launch: Unicode white space as the game's own tools treat it, and UTF-8 checks.
#include <string>
#include <string_view>
#include <vector>

namespace orvel::launch {

// The text without Unicode white space (ASCII spaces and controls 9-13, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at either end. Invalid UTF-8 is kept.
std::string_view trim_space(std::string_view text);

// The pieces between runs of Unicode white space; none for a blank text.
std::vector<std::string> split_space(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a UTF-8 sequence shown as U+FFFD.
std::string lossy_utf8(std::string_view text);

// Every occurrence of `from` (when not empty) replaced by `to`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);


}  // namespace orvel::launch
