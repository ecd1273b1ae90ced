#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::files {

ReadDescriptor& ReadDescriptor::operator=(ReadDescriptor&& other) noexcept {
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

Result<ReadDescriptor> open_regular(const std::filesystem::path& path) {
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (raw < 0) return fail(std::strerror(errno));
    ReadDescriptor fd(raw);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail(NOT_REGULAR_FILE);
    // Regular files never block on read anyway; cleared so that whoever reads it sees an ordinary
    // descriptor.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(std::strerror(errno));
    return fd;
}

}  // namespace orvel::files
