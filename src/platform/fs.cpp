#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"
#include "platform/verified_file.h"

namespace orvel::files {

namespace {

std::string system_text(int error) { return std::strerror(error); }

std::string random_suffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string out(12, '0');
    for (auto& c : out) {
        c = DIGITS[bits & 0xf];
        bits >>= 4;
    }
    return out;
}

Result<void> replace_file(const fs::path& target, std::string_view content, unsigned mode, bool sync) {
    // A file that replaces another keeps its permissions (a settings file the user tightened stays so);
    // a new one gets `mode` less the process's file-creation mask, as any program's new file would.
    struct stat existing{};
    std::optional<mode_t> keep_mode;
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) keep_mode = existing.st_mode & 07777;

    ORVEL_TRY(file, VerifiedFile::create(target, {.sync = sync, .mode = mode}));
    ORVEL_CHECK(file.write(content));
    if (keep_mode && ::chmod(file.temp_path().c_str(), *keep_mode) != 0) return fail(system_text(errno));
    auto committed = file.commit();
    if (!committed) return fail(committed.error().message);
    return {};
}

}  // namespace

Result<void> write_atomic(const fs::path& target, std::string_view content, unsigned mode) {
    return replace_file(target, content, mode, true);
}

Result<void> write_replacing(const fs::path& target, std::string_view content, unsigned mode) {
    return replace_file(target, content, mode, false);
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(system_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::string> read_text(const fs::path& path) {
    ORVEL_TRY(fd, open_regular(path));
    return read_all(fd.get());
}

Result<std::string> read_all(int fd) {
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(system_text(errno));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool is_temp_sibling_name(std::string_view name) {
    static constexpr std::string_view MARK = ".orvel-tmp-";
    constexpr std::size_t DIGITS = 12;
    if (name.size() <= MARK.size() + DIGITS) return false;
    const auto suffix = name.substr(name.size() - MARK.size() - DIGITS);
    if (!suffix.starts_with(MARK)) return false;
    for (char c : suffix.substr(MARK.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::size_t remove_stale_temp_siblings(const fs::path& folder, Depth depth) {
    const auto now = fs::file_time_type::clock::now();
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        const auto status = it->symlink_status(entry_ec);
        if (entry_ec) continue;
        if (fs::is_directory(status)) {
            if (depth == Depth::tree) removed += remove_stale_temp_siblings(it->path(), depth);
            continue;
        }
        if (!fs::is_regular_file(status) || !is_temp_sibling_name(it->path().filename().native())) continue;
        const auto written = fs::last_write_time(it->path(), entry_ec);
        if (entry_ec || now - written < std::chrono::minutes(1)) continue;
        if (fs::remove(it->path(), entry_ec)) ++removed;
    }
    return removed;
}

fs::path temp_sibling(const fs::path& target) {
    return target.parent_path() / (target.filename().string() + ".orvel-tmp-" + random_suffix());
}

int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) {
        if (::lstat(to.c_str(), &info) == 0) return EEXIST;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace orvel::files
