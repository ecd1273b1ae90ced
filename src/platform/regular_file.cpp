/*
 * Turns a path into an owned descriptor in two layers: open_regular_file makes the system calls
 * and reports a bare error number, and open_regular turns that number into text. The descriptor
 * sits in a ReadDescriptor from the open on, so an early return closes it, and -1 marks one that
 * owns nothing.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::files {

ReadDescriptor& ReadDescriptor::operator=(ReadDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

ReadDescriptor::~ReadDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int ReadDescriptor::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

tl::expected<OpenedRegular, int> open_regular_file(const std::filesystem::path& path, FinalLink link,
                                                   AfterOpen after) {
    const int no_follow = link == FinalLink::refuse ? O_NOFOLLOW : 0;
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | no_follow);
    if (raw < 0) return tl::unexpected(errno);
    ReadDescriptor fd(raw);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return tl::unexpected(errno);
    // A failed open or fstat sets a nonzero errno, so 0 is free to mean the wrong kind of file.
    if (!S_ISREG(info.st_mode)) return tl::unexpected(0);
    // Regular files never block on read anyway; cleared so that whoever reads it sees an ordinary
    // descriptor.
    if (after == AfterOpen::blocking) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return tl::unexpected(errno);
    }
    return OpenedRegular{std::move(fd), info};
}

Result<ReadDescriptor> open_regular(const std::filesystem::path& path) {
    auto opened = open_regular_file(path, FinalLink::follow);
    if (!opened) return fail(opened.error() == 0 ? NOT_REGULAR_FILE : std::strerror(opened.error()));
    return std::move(opened->fd);
}

}  // namespace orvel::files
