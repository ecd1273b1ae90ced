#include "install/download/download_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/fs.h"

namespace orvel::install {

namespace {

struct LogSlot {
    std::mutex mutex;  // guards path; held from the open through the close of one file line
    std::optional<std::filesystem::path> path;
};

// Created by the first set_download_log_path; dl_log never creates it.
std::atomic<LogSlot*> DOWNLOAD_LOG_FILE{nullptr};
std::once_flag SLOT_ONCE;

std::uint64_t now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

void dl_log(Diagnostics& diagnostics, std::string_view message) {
    std::uint64_t seconds = now_seconds();
    diagnostics.say(fmt::format("[下载 {}s] {}\n", seconds, message));
    LogSlot* slot = DOWNLOAD_LOG_FILE.load(std::memory_order_acquire);
    if (slot == nullptr) return;
    std::lock_guard lock(slot->mutex);
    if (!slot->path) return;
    int fd = ::open(slot->path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    (void)files::write_all(fd, fmt::format("[{}] {}\n", seconds, message));  // a log line that cannot be written is dropped
    ::close(fd);
}

void dl_log(std::string_view message) { dl_log(standard_error(), message); }

void set_download_log_path(std::filesystem::path path) {
    std::call_once(SLOT_ONCE, [] { DOWNLOAD_LOG_FILE.store(new LogSlot(), std::memory_order_release); });
    LogSlot* slot = DOWNLOAD_LOG_FILE.load(std::memory_order_acquire);
    std::lock_guard lock(slot->mutex);
    slot->path = std::move(path);
}

}  // namespace orvel::install
