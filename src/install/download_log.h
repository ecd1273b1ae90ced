#pragma once
// The installation log: every line goes to standard error as "[下载 {}s] {}" and, once an installation
// has named a log file, is appended to that file as "[{}] {}" (seconds since the Unix epoch). The file
// stays named for the rest of the process or until the next installation names another. The content
// library and the room tool log through it too.
#include <filesystem>
#include <string_view>

namespace orvel::install {

void dl_log(std::string_view message);
void set_download_log_path(std::filesystem::path path);

}  // namespace orvel::install
