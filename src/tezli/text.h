#pragma once
// The few Unicode facts the language needs: reading UTF-8 one character at a time and the character
// classes that make up names. The decoding itself, the White_Space set (`is_unicode_space`) and
// whether a text is UTF-8 at all are the platform's (platform/text.h).
#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::tezli {

// The character at `pos` (platform's utf8_char_at), moving `pos` past it. A malformed sequence gives
// U+FFFD and moves one byte, so every input is read to its end.
char32_t next_char(std::string_view text, std::size_t& pos);

std::string utf8(char32_t c);

// Alphabetic, or numeric (Nd, Nl, No), underscore or hyphen-minus: the characters of a name.
bool is_name_char(char32_t c);

// `text` without White_Space characters at its end (both ends: the platform's `trim_space`).
std::string_view trim_white_space_end(std::string_view text);

}  // namespace orvel::tezli
