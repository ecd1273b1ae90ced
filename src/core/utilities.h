#pragma once
// Small helpers other subsystems share: query encoding, size texts, folder sizes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvel {

// Percent-encodes every byte of the UTF-8 text except ASCII letters, digits and - . _ ~, with two
// upper-case hexadecimal digits. Nothing is decoded: "%" becomes "%25" (url::percent_encode).
std::string url_encode(std::string_view text);

// "{n} B" below 1 KiB; KB and MB with one decimal, GB with two (units of 1024). The shown digits are
// rounded to nearest, an exact tie to the even digit (1,280 gives "1.2 KB"); the unit follows the
// count, never the rounded value (1,048,575 gives "1024.0 KB").
std::string format_bytes(std::uint64_t bytes);

// The total length of the files under `path` (symbolic links followed), or the file's own length.
// What cannot be read counts 0. A link that leads back into a folder being measured counts 0 instead
// of being descended again; a folder reached through two separate links is counted twice.
std::uint64_t dir_size(const std::filesystem::path& path);

}  // namespace orvel
