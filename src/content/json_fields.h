#pragma once
// Fields of the content services' answers that need more than the platform's accessors.
#include <optional>
#include <string>

#include "platform/json.h"

namespace orvel::content {

// The SHA-1 of a CurseForge file record: the value of the first hash whose `algo` is 1 decides.
std::optional<std::string> curseforge_file_sha1(const Json& record);

}  // namespace orvel::content
