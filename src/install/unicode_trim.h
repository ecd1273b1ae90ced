#pragma once
// Names and versions the user typed are trimmed of Unicode white space, not only of ASCII spaces.
#include <string>

namespace orvel::install {

// `text` without white space at both ends (the ASCII set, NEL, NBSP, the U+2000 block, U+3000 and
// the other Unicode space characters).
std::string trim_unicode(const std::string& text);

}  // namespace orvel::install
