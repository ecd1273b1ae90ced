#pragma once
// The installation log: a sink in front of the diagnostics. What is said on it reaches the diagnostics
// as it stands; what is noted goes to the diagnostics as "[下载 {}s] {}" and, once an installation has
// named a log file, is appended to that file as "[{}] {}" (seconds since the Unix epoch). The file
// stays named until the next installation names another. One log is made where the commands are
// registered and handed to the installation, the content library and the rooms, which note through it.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/diagnostics.h"

namespace orvel::download {

class DownloadLog : public Diagnostics {
public:
    explicit DownloadLog(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}
    DownloadLog(const DownloadLog&) = delete;
    DownloadLog& operator=(const DownloadLog&) = delete;

    void say(std::string_view text) override { diagnostics_.say(text); }
    void note(std::string_view message);
    void name_file(std::filesystem::path path);

private:
    Diagnostics& diagnostics_;
    std::mutex mutex_;  // guards path_; held from the open through the close of one file line
    std::optional<std::filesystem::path> path_;
};

}  // namespace orvel::download
