#pragma once
// Text helpers of the launch: Unicode white space and UTF-8 checks, shared with the rest of the system.
#include <string>
#include <string_view>

#include "main/unicode_space.h"
#include "main/utilities.h"
#include "platform/fs.h"

namespace orvel::launch {

using orvel::replace_all;
using orvel::split_space;
using orvel::trim_space;

inline bool is_valid_utf8(std::string_view text) { return files::is_valid_utf8(text); }

// The text with each ill-formed UTF-8 sequence shown as one U+FFFD.
inline std::string lossy_utf8(std::string_view text) { return files::utf8_lossy(text); }

}  // namespace orvel::launch
