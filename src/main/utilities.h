#pragma once
// Small helpers other subsystems share: query encoding, size texts, folder sizes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvel {

// Percent-encodes every byte of the UTF-8 text except ASCII letters, digits and - . _ ~, with two
// upper-case hexadecimal digits. Nothing is decoded: "%" becomes "%25".
std::string url_encode(std::string_view text);

// The text between double quotes with quotes, backslashes and control characters escaped and bytes
// that are not UTF-8 shown as \xNN: how diagnostic lines show paths and names.
std::string debug_quoted(std::string_view text);

// The text with ASCII letters in lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right, never rescanning inserted text; an
// empty `from` changes nothing.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// "{n} B" below 1 KiB; KB and MB with one decimal, GB with two (units of 1024). The shown digits are
// rounded to nearest, an exact tie to the even digit (1,280 gives "1.2 KB"); the unit follows the
// count, never the rounded value (1,048,575 gives "1024.0 KB").
std::string format_bytes(std::uint64_t bytes);

// The total length of the files under `path` (symbolic links followed), or the file's own length.
// What cannot be read counts 0. A link that leads back into a folder being measured counts 0 instead
// of being descended again; a folder reached through two separate links is counted twice.
std::uint64_t dir_size(const std::filesystem::path& path);

}  // namespace orvel
