#pragma once
// Type checks and short descriptions of JSON values, shared by the command arguments and the
// settings record so both word their type errors alike.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.h"

namespace orvel {

// The value as an error message shows it: its kind and, for scalars, the value itself.
std::string describe_json(const Json& value);

// A non-negative integer no larger than 4,294,967,295 (a fraction, even 2.0, is not one).
std::optional<std::uint32_t> as_whole_u32(const Json& value);

}  // namespace orvel
