#pragma once
// What this platform is called in version documents: the classifier of its native-library archives.
// (Its name in library rules, and their reading, are launch/platform_rules.h.)
#include <string_view>

namespace orvel::install {

#if defined(__APPLE__)
inline constexpr std::string_view NATIVES_CLASSIFIER = "natives-osx";
#else
inline constexpr std::string_view NATIVES_CLASSIFIER = "natives-linux";
#endif

}  // namespace orvel::install
