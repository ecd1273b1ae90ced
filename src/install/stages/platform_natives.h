#pragma once
// What this platform is called in version documents: the classifier of its native-library archives
// and its operating-system name in library rules.
#include <string_view>

namespace orvel::install {

#if defined(__APPLE__)
inline constexpr std::string_view NATIVES_CLASSIFIER = "natives-osx";
inline constexpr std::string_view RULE_OS_NAME = "osx";
#else
inline constexpr std::string_view NATIVES_CLASSIFIER = "natives-linux";
inline constexpr std::string_view RULE_OS_NAME = "linux";
#endif

}  // namespace orvel::install
