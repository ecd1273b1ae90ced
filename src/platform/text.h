#pragma once
// Text helpers every layer shares: ASCII case, replacement, quoting for diagnostics, Unicode white
// space as users type it and as the game's own tools treat it, and UTF-8 checks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The text with ASCII letters in lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

// Whether the two texts are equal when ASCII letters are compared without regard to case.
bool ascii_iequal(std::string_view a, std::string_view b);

// Every occurrence of `from` replaced by `to`, left to right, never rescanning inserted text; an
// empty `from` changes nothing.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The text between double quotes with quotes, backslashes and control characters escaped and bytes
// that are not UTF-8 shown as \xNN: how diagnostic lines show paths and names.
std::string debug_quoted(std::string_view text);

// The text without Unicode white space (ASCII spaces and controls 9-13, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at either end. Invalid UTF-8 is kept.
std::string_view trim_space(std::string_view text);

// The pieces between runs of Unicode white space; none for a blank text.
std::vector<std::string> split_space(std::string_view text);

// The pieces between each `separator`, empty ones included: "a::b" gives "a", "", "b" and "" gives one
// empty piece. The pieces point into `text`.
std::vector<std::string_view> split_on(std::string_view text, char separator);

// The lines of a text (logs, reports, metadata written on any system), each without one "\r" at its
// end (a break written as "\r\n"); a break at the end closes the last line instead of opening an
// empty one, so "" has no line. The lines point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The ASCII white space of C and of the game's tools: space, tab, line feed, vertical tab, form feed,
// carriage return.
inline constexpr std::string_view ASCII_SPACE = " \t\n\v\f\r";

// The text without the characters of `chars` at either end (HTTP's optional white space is " \t").
std::string_view trim(std::string_view text, std::string_view chars = ASCII_SPACE);

// One character of UTF-8 text: its code point and the bytes it takes.
struct Utf8Char {
    char32_t code;
    std::size_t length;
};

// The character that begins at byte `at` of `text` (below its size), when the bytes there are
// well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF); none otherwise. The one
// decoder of UTF-8: every check and trim here, and the Tezli tokenizer, read characters through it.
std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t at);

// The Unicode White_Space set: ASCII 9-13 and space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t c);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with each ill-formed part (its maximal subpart) replaced by U+FFFD, for names and output
// that come from outside.
std::string utf8_lossy(std::string_view text);

}  // namespace orvel
