/*
 * Stamps each noted message with the current second, hands it to the diagnostics, then appends it
 * to the log file if one is named.
 */
#include "download/download_log.h"

#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/fs.h"

namespace orvel::download {

namespace {

std::uint64_t now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 would wrap to a huge unsigned number, so it counts as 0.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

void DownloadLog::note(std::string_view message) {
    std::uint64_t seconds = now_seconds();
    diagnostics_.say(fmt::format("[下载 {}s] {}\n", seconds, message));
    std::lock_guard lock(mutex_);
    if (!path_) return;
    // Opened anew for each line, so a file deleted in between is created again.
    int fd = ::open(path_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    (void)files::write_all(fd, fmt::format("[{}] {}\n", seconds, message));  // a log line that cannot be written is dropped
    ::close(fd);
}

void DownloadLog::name_file(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

}  // namespace orvel::download
