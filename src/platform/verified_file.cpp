#include "platform/verified_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/regular_file.h"

namespace orvel::files {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::strerror(error); }

int open_named(const fs::path& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
}

// A fresh name that nobody else holds, so two writers of one destination never share a temporary.
int open_fresh(const fs::path& destination, fs::path& chosen, mode_t mode) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        chosen = temp_sibling(destination);
        fd = ::open(chosen.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    return fd;
}

// The rename itself lasts only once the folder is flushed; a failure here loses nothing already done.
void sync_folder_of(const fs::path& path) {
    auto folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

struct VerifiedFile::Impl {
    fs::path destination, temp;
    int fd = -1;
    bool sync = false;
    bool settled = false;  // committed or set aside: the temporary is no longer ours to remove
    std::uint64_t written = 0;
    std::optional<std::string> write_error;
    digest::Hasher sha1_hasher{digest::Algorithm::sha1};
    std::optional<digest::Hasher> sha256_hasher;
    std::string sha1, sha256;

    ~Impl() { discard(); }

    void close_fd() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void discard() {
        close_fd();
        if (settled) return;
        settled = true;
        std::error_code ignored;
        fs::remove(temp, ignored);
    }

    void finish_digests() {
        if (sha1.empty()) sha1 = sha1_hasher.hex();
        if (sha256_hasher && sha256.empty()) sha256 = sha256_hasher->hex();
    }

    Result<void> append(std::string_view bytes) {
        if (write_error) return fail(*write_error);
        if (fd < 0) return fail(system_text(EBADF));
        written += bytes.size();
        sha1_hasher.update(bytes);
        if (sha256_hasher) sha256_hasher->update(bytes);
        auto done = files::write_all(fd, bytes);
        if (!done) write_error = done.error().message;
        return done;
    }
};

VerifiedFile::VerifiedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VerifiedFile::VerifiedFile(VerifiedFile&&) noexcept = default;
VerifiedFile& VerifiedFile::operator=(VerifiedFile&&) noexcept = default;
VerifiedFile::~VerifiedFile() = default;

Result<VerifiedFile> VerifiedFile::create(fs::path destination, VerifiedFileOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->destination = std::move(destination);
    impl->sync = options.sync;
    if (options.sha256) impl->sha256_hasher.emplace(digest::Algorithm::sha256);
    const auto mode = static_cast<mode_t>(options.mode & 07777);
    if (options.temp_path) {
        impl->temp = *options.temp_path;
        impl->fd = open_named(impl->temp, mode);
    } else {
        impl->fd = open_fresh(impl->destination, impl->temp, mode);
    }
    if (impl->fd < 0) {
        int error = errno;
        impl->settled = true;  // nothing was created that is ours to remove
        return fail(system_text(error));
    }
    return VerifiedFile(std::move(impl));
}

Result<void> VerifiedFile::write(std::string_view bytes) { return impl_->append(bytes); }

Result<void> VerifiedFile::append_from(const fs::path& source) {
    ORVEL_TRY(in, open_regular(source));
    char buffer[256 * 1024];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(system_text(errno));
        }
        if (n == 0) return {};
        ORVEL_CHECK(impl_->append(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
}

namespace {

using Fault = CommitError::Fault;

tl::unexpected<CommitError> refuse(Fault fault, std::string message = {}) {
    return tl::unexpected(CommitError{fault, std::move(message)});
}

}  // namespace

tl::expected<void, CommitError> VerifiedFile::commit(const FileChecks& checks) {
    if (auto ready = close_and_check(checks); !ready) return ready;
    Impl& f = *impl_;
    if (::rename(f.temp.c_str(), f.destination.c_str()) != 0) return refuse(Fault::rename, system_text(errno));
    f.settled = true;
    if (f.sync) sync_folder_of(f.destination);
    return {};
}

tl::expected<void, CommitError> VerifiedFile::commit_new(const fs::path& destination, const FileChecks& checks) {
    if (auto ready = close_and_check(checks); !ready) return ready;
    Impl& f = *impl_;
    if (int error = rename_no_replace(f.temp, destination); error != 0)
        return refuse(error == EEXIST ? Fault::exists : Fault::rename, system_text(error));
    f.destination = destination;
    f.settled = true;
    if (f.sync) sync_folder_of(f.destination);
    return {};
}

tl::expected<void, CommitError> VerifiedFile::close_and_check(const FileChecks& checks) {
    Impl& f = *impl_;
    f.finish_digests();
    if (f.settled) return refuse(Fault::write, system_text(EBADF));
    if (f.write_error) return refuse(Fault::write, *f.write_error);
    if (f.fd >= 0) {
        if (f.sync && ::fsync(f.fd) != 0) {
            f.write_error = system_text(errno);
            return refuse(Fault::write, *f.write_error);
        }
        int closed = ::close(f.fd);
        f.fd = -1;
        if (closed != 0) {
            f.write_error = system_text(errno);
            return refuse(Fault::write, *f.write_error);
        }
    }
    if (checks.size && *checks.size != f.written) return refuse(Fault::size);
    if (checks.sha1 && *checks.sha1 != f.sha1) return refuse(Fault::sha1);
    if (checks.sha256 && *checks.sha256 != f.sha256) return refuse(Fault::sha256);
    return {};
}

void VerifiedFile::abort() { impl_->discard(); }

Result<void> VerifiedFile::keep_as(const fs::path& aside) {
    Impl& f = *impl_;
    f.close_fd();
    if (f.settled) return fail(system_text(ENOENT));
    if (::rename(f.temp.c_str(), aside.c_str()) != 0) {
        int error = errno;
        f.discard();
        return fail(system_text(error));
    }
    f.settled = true;
    return {};
}

std::uint64_t VerifiedFile::size() const { return impl_->written; }
const std::string& VerifiedFile::sha1() const { return impl_->sha1; }
const std::string& VerifiedFile::sha256() const { return impl_->sha256; }
const fs::path& VerifiedFile::temp_path() const { return impl_->temp; }
const fs::path& VerifiedFile::destination() const { return impl_->destination; }

}  // namespace orvel::files
