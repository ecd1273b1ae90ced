#pragma once
// Unicode white space as users type it and as the game's own tools treat it.
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The text without Unicode white space (ASCII spaces and controls 9-13, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at either end. Invalid UTF-8 is kept.
std::string_view trim_space(std::string_view text);

// The pieces between runs of Unicode white space; none for a blank text.
std::vector<std::string> split_space(std::string_view text);

}  // namespace orvel
