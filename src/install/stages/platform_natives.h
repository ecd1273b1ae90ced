#pragma once
// What this platform is called in version documents: the classifier of its native-library archives,
// as the launch reads it too (launch/platform_rules.h, beside the name in library rules).
#include <string_view>

#include "launch/platform_rules.h"

namespace orvel::install {

inline constexpr std::string_view NATIVES_CLASSIFIER = launch::NATIVES_CLASSIFIER;

}  // namespace orvel::install
