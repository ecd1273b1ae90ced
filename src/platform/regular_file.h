#pragma once
// Opening a file whose name came from outside (the page, a folder the player fills) for reading.
#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "platform/result.h"

namespace orvel::files {

// An open read-only descriptor, closed when it goes.
class ReadDescriptor {
public:
    explicit ReadDescriptor(int fd) : fd_(fd) {}
    ReadDescriptor(ReadDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ReadDescriptor& operator=(ReadDescriptor&& other) noexcept;
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor();

    int get() const { return fd_; }
    // Hands the descriptor over; the caller closes it.
    int release();

private:
    int fd_ = -1;
};

// Whether a link as the path's last component is followed or refused (ELOOP).
enum class FinalLink { follow, refuse };

// Whether the descriptor is made blocking again after the open (for whoever it is handed to), or
// left as opened, for a caller that reads it at once itself: reads of a regular file never wait on
// the flag, so clearing it would be two system calls for nothing.
enum class AfterOpen { blocking, as_opened };

// An open regular file and its status (its size, owner and mode) when it was opened.
struct OpenedRegular {
    ReadDescriptor fd;
    struct ::stat info {};

    std::uint64_t size() const { return static_cast<std::uint64_t>(info.st_size); }
};

// open_regular's open for callers that map the cause (to an HTTP status) rather than show it: the
// system's error number on failure, 0 when the path names something other than a regular file.
tl::expected<OpenedRegular, int> open_regular_file(const std::filesystem::path& path, FinalLink link,
                                                   AfterOpen after = AfterOpen::blocking);

// The text a path gets when it names something that is not a regular file.
inline constexpr const char* NOT_REGULAR_FILE = "不是普通文件";

// Opens `path` for reading without ever waiting on it, and only when it is a regular file. A named
// pipe without a writer would hold a plain open (and a device or a pipe the first read) for ever, so
// the open does not block, and what the open descriptor turns out to be is checked before one byte is
// read: anything but a regular file is refused with NOT_REGULAR_FILE. A symbolic link is followed
// (a player may well pick a link to a song); the check is of what it leads to. The descriptor reads
// as usual (blocking) afterwards. Other errors are the system's text.
Result<ReadDescriptor> open_regular(const std::filesystem::path& path);

}  // namespace orvel::files
