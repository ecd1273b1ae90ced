#include "music/exclusive_copy.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

namespace orvel::music {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Closes the descriptor and removes the temporary file unless the copy was committed.
struct Staged {
    int fd = -1;
    fs::path path;
    bool committed = false;
    ~Staged() {
        if (fd >= 0) ::close(fd);
        if (!committed && !path.empty()) ::unlink(path.c_str());
    }
};

struct Source {
    int fd = -1;
    ~Source() {
        if (fd >= 0) ::close(fd);
    }
};

Result<void> write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(system_text(errno));
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return {};
}

// Moves `from` to `to` only if `to` does not exist. A file system without the no-replace rename gets
// a hard link instead, which refuses an existing name just the same.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

Result<std::string> copy_exclusive(const fs::path& source, const fs::path& folder,
                                   const std::function<std::string(unsigned attempt)>& next_name) {
    Source in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0) return fail(system_text(errno));
    struct stat info{};
    if (::fstat(in.fd, &info) != 0) return fail(system_text(errno));
    if (!S_ISREG(info.st_mode)) return fail(system_text(EINVAL));
    const auto expected = static_cast<std::uint64_t>(info.st_size);

    Staged out;
    std::string first = next_name(0);
    out.path = files::temp_sibling(folder / first);
    out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        int error = errno;
        out.path.clear();
        return fail(system_text(error));
    }

    // One buffer at a time: a song may be larger than the memory the launcher should hold.
    std::vector<char> buffer(256 * 1024);
    std::uint64_t copied = 0;
    for (;;) {
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(system_text(errno));
        if (n == 0) break;
        ORVEL_CHECK(write_all(out.fd, buffer.data(), static_cast<std::size_t>(n)));
        copied += static_cast<std::uint64_t>(n);
    }
    // A source cut short or still growing while it was read is no complete song.
    if (copied != expected) return fail(fmt::format("源文件在复制时改变了大小 ({} → {} 字节)", expected, copied));
    if (::fsync(out.fd) != 0) return fail(system_text(errno));
    int closing = ::close(out.fd);
    out.fd = -1;
    if (closing != 0) return fail(system_text(errno));

    std::string name = std::move(first);
    for (unsigned attempt = 0;; name = next_name(++attempt)) {
        int error = rename_no_replace(out.path, folder / name);
        if (error == 0) break;
        if (error != EEXIST) return fail(system_text(error));
    }
    out.committed = true;
    return name;
}

}  // namespace orvel::music
