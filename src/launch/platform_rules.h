#pragma once
// This platform as version documents name it in their rules: the operating system and the
// architecture that `os` conditions are matched against.
#include <string_view>

namespace orvel::launch {

#if defined(__APPLE__)
inline constexpr std::string_view RULE_OS_NAME = "osx";
#else
inline constexpr std::string_view RULE_OS_NAME = "linux";
#endif

#if defined(__aarch64__) || defined(__arm64__)
inline constexpr std::string_view RULE_ARCH = "arm64";
#elif defined(__x86_64__)
inline constexpr std::string_view RULE_ARCH = "x86_64";
#else
inline constexpr std::string_view RULE_ARCH = "unknown";
#endif

}  // namespace orvel::launch
