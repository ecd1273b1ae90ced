#pragma once
// The installation log: every line goes to the diagnostics as "[下载 {}s] {}" and, once an installation
// has named a log file, is appended to that file as "[{}] {}" (seconds since the Unix epoch). The file
// stays named for the rest of the process or until the next installation names another. The content
// library and the room tool log through it too.
#include <filesystem>
#include <string_view>

#include "platform/diagnostics.h"

namespace orvel::install {

void dl_log(Diagnostics& diagnostics, std::string_view message);
// The same with the process's standard error as the diagnostics.
void dl_log(std::string_view message);
void set_download_log_path(std::filesystem::path path);

}  // namespace orvel::install
