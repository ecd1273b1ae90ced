#pragma once
// Character-based text helpers of the assistant: counts and cuts by Unicode scalar values, never
// inside a character's bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::assistant {

// The number of Unicode scalar values of a well-formed UTF-8 text.
std::size_t char_count(std::string_view text);

// The first `count` characters of a well-formed UTF-8 text (all of it when it is shorter).
std::string_view first_chars(std::string_view text, std::size_t count);

// The text cut to `count` characters with "…" appended when it was longer; unchanged otherwise.
// Ill-formed UTF-8 is read with U+FFFD in place of each bad part.
std::string truncate_str(std::string_view text, std::size_t count);

// `text` with every occurrence of `secret` replaced by "***": what a service echoes back of the user's
// key never reaches a message. A secret under 8 bytes is left alone: no real key is that short, and
// hiding every blank or letter of that text would garble the message.
std::string hide_secret(std::string text, std::string_view secret);

// `base` without its trailing "/" characters.
std::string_view without_trailing_slashes(std::string_view base);

}  // namespace orvel::assistant
