#pragma once
// Plain descriptor writes for the downloaders, which stream bodies into files they opened themselves.
#include <string_view>

#include "platform/result.h"

namespace orvel::install {

// All of `bytes` to `fd`, through interrupted and short writes; the error is the system's text.
Result<void> write_all(int fd, std::string_view bytes);

}  // namespace orvel::install
