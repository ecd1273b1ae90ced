#include "platform/archive.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <memory>
#include <type_traits>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::archive {

namespace {

std::string archive_text(struct archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown archive error";
}

// A file descriptor the stream opened itself (libarchive does not close one it was given).
struct OwnedFd {
    int fd = -1;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// ZIP is read from its central directory when the source can seek.
struct EntryStream::Impl {
    Utf8EntryNames names;  // first member: in place before the archive exists, until after it is freed
    OwnedFd file;          // before the handle: closed after it is freed
    struct archive* handle = archive_read_new();
    struct archive_entry* current = nullptr;
    Limits limits;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool content_left = false;  // the current entry may still have content to read
    char buffer[64 * 1024];

    Impl(Limits l, Formats formats) : limits(l) {
        archive_read_support_format_zip(handle);
        if (formats == Formats::zip_or_tar) {
            archive_read_support_format_tar(handle);
            archive_read_support_filter_all(handle);
        }
    }
    ~Impl() { archive_read_free(handle); }

    tl::unexpected<Failure> failure(Fault fault) const { return tl::unexpected(Failure{fault, archive_text(handle)}); }

    // A link or special file: never written out, whatever it points at.
    bool current_is_special() const {
        auto type = archive_entry_filetype(current);
        return archive_entry_hardlink(current) != nullptr || (type != AE_IFREG && type != AE_IFDIR && type != 0);
    }
};

EntryStream::EntryStream(Limits limits, Formats formats) : impl_(std::make_unique<Impl>(limits, formats)) {}
EntryStream::~EntryStream() = default;

EntryStream::Read<> EntryStream::open(const fs::path& archive) {
    auto opened = files::open_regular(archive);
    if (!opened) return tl::unexpected(Failure{Fault::open, opened.error().message});
    impl_->file.fd = opened->release();
    if (archive_read_open_fd(impl_->handle, impl_->file.fd, 64 * 1024) != ARCHIVE_OK) return impl_->failure(Fault::format);
    return {};
}

EntryStream::Read<> EntryStream::open_memory(std::string_view bytes) {
    if (archive_read_open_memory(impl_->handle, bytes.data(), bytes.size()) != ARCHIVE_OK)
        return impl_->failure(Fault::format);
    return {};
}

EntryStream::Read<std::optional<Entry>> EntryStream::next() {
    Impl& s = *impl_;
    s.content_left = false;
    int status = archive_read_next_header(s.handle, &s.current);
    if (status == ARCHIVE_EOF) return std::optional<Entry>();
    // The first header is where the reader finds out whether these bytes are an archive at all.
    if (status < ARCHIVE_WARN) return s.failure(s.entries == 0 ? Fault::format : Fault::read);
    if (++s.entries > s.limits.max_entries)
        return tl::unexpected(Failure{Fault::too_many, fmt::format("超过 {} 个条目", s.limits.max_entries)});
    Entry entry;
    const char* name = archive_entry_pathname_utf8(s.current);
    if (name == nullptr) name = archive_entry_pathname(s.current);
    entry.name = name != nullptr ? name : "";
    entry.is_dir = archive_entry_filetype(s.current) == AE_IFDIR || (!entry.name.empty() && entry.name.back() == '/');
    entry.size = archive_entry_size_is_set(s.current) ? static_cast<std::uint64_t>(archive_entry_size(s.current)) : 0;
    entry.mode = static_cast<unsigned>(archive_entry_perm(s.current));
    entry.is_link = s.current_is_special();
    s.content_left = !entry.is_dir && !entry.is_link;
    return std::optional<Entry>(std::move(entry));
}

EntryStream::Read<std::string_view> EntryStream::read_chunk() {
    Impl& s = *impl_;
    if (!s.content_left) return std::string_view();
    la_ssize_t n = archive_read_data(s.handle, s.buffer, sizeof s.buffer);
    if (n < 0) return s.failure(Fault::read);
    if (n == 0) {
        s.content_left = false;
        return std::string_view();
    }
    // Counted as it comes out, whatever the entry claimed its size to be.
    if (static_cast<std::uint64_t>(n) > s.limits.max_bytes - s.bytes)
        return tl::unexpected(Failure{Fault::too_large, fmt::format("解压后超过 {} MiB", s.limits.max_bytes >> 20)});
    if (s.limits.shared != nullptr && !s.limits.shared->take(static_cast<std::uint64_t>(n)))
        return tl::unexpected(Failure{Fault::too_large, fmt::format("解压后超过 {} MiB", s.limits.shared->limit() >> 20)});
    s.bytes += static_cast<std::uint64_t>(n);
    return std::string_view(s.buffer, static_cast<std::size_t>(n));
}

EntryStream::Read<> EntryStream::copy_to(int fd) {
    for (;;) {
        auto chunk = read_chunk();
        if (!chunk) return tl::unexpected(std::move(chunk.error()));
        if (chunk->empty()) return {};
        if (auto written = files::write_all(fd, *chunk); !written)
            return tl::unexpected(Failure{Fault::write, written.error().message});
    }
}

EntryStream::Read<std::vector<Entry>> EntryStream::rest() {
    std::vector<Entry> entries;
    for (;;) {
        auto entry = next();
        if (!entry) return tl::unexpected(std::move(entry.error()));
        if (!*entry) return entries;
        entries.push_back(std::move(**entry));
    }
}

namespace {

// A stream's answer as a plain result: the failure's words alone.
template <class T>
Result<T> plain(EntryStream::Read<T> read) {
    if (!read) return fail(std::move(read.error().message));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*read);
}

Result<std::string> read_all(EntryStream& stream) {
    std::string out;
    for (;;) {
        ORVEL_TRY(chunk, plain(stream.read_chunk()));
        if (chunk.empty()) return out;
        out.append(chunk);
    }
}

Result<std::string> find_entry(EntryStream& stream, const std::string& name) {
    for (;;) {
        ORVEL_TRY(entry, plain(stream.next()));
        if (!entry) return fail(fmt::format("压缩包中没有 {}", name));
        if (entry->name == name) return read_all(stream);
    }
}

unsigned file_mode(const Entry& entry, bool keep_modes) {
    if (!keep_modes || entry.mode == 0) return 0644;
    return (entry.mode & 0777) | 0600;
}

unsigned dir_mode(const Entry& entry, bool keep_modes) {
    if (!keep_modes || entry.mode == 0) return 0755;
    return (entry.mode & 0777) | 0700;
}

Result<void> make_dirs(const fs::path& root, const fs::path& dir) {
    // A folder that already exists as a symbolic link could lead out of the target: checked before
    // anything is created through it.
    if (!files::is_within(root, dir)) return fail(fmt::format("{}: 路径不在目标文件夹内", dir.string()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(fmt::format("{}: {}", dir.string(), ec.message()));
    return {};
}

Result<void> write_entry(EntryStream& stream, const fs::path& path, unsigned mode) {
    // A link left at the destination by an earlier run is replaced, never written through.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    auto copied = plain(stream.copy_to(fd));
    if (copied && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) copied = fail(std::strerror(errno));
    if (::close(fd) != 0 && copied) copied = fail(std::strerror(errno));
    if (!copied) return fail(fmt::format("{}: {}", path.string(), copied.error().message));
    return {};
}

}  // namespace

bool UnpackBudget::take(std::uint64_t n) {
    std::uint64_t used = used_.load(std::memory_order_relaxed);
    do {
        if (n > limit_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + n, std::memory_order_relaxed));
    return true;
}

Utf8EntryNames::Utf8EntryNames() {
    static locale_t UTF8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (UTF8 != static_cast<locale_t>(0)) previous_ = uselocale(UTF8);
}

Utf8EntryNames::~Utf8EntryNames() {
    if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

Result<std::vector<Entry>> list(const fs::path& archive, const Limits& limits) {
    EntryStream stream(limits);
    ORVEL_CHECK(plain(stream.open(archive)));
    return plain(stream.rest());
}

Result<std::string> read_entry(const fs::path& archive, const std::string& name, const Limits& limits) {
    EntryStream stream(limits);
    ORVEL_CHECK(plain(stream.open(archive)));
    return find_entry(stream, name);
}

Result<std::string> read_entry_from_memory(const std::string& bytes, const std::string& name, const Limits& limits) {
    EntryStream stream(limits);
    ORVEL_CHECK(plain(stream.open_memory(bytes)));
    return find_entry(stream, name);
}

Result<void> for_each(const fs::path& archive,
                      const std::function<Result<bool>(const Entry&, const std::string& content)>& visit,
                      const Limits& limits) {
    EntryStream stream(limits);
    ORVEL_CHECK(plain(stream.open(archive)));
    for (;;) {
        ORVEL_TRY(entry, plain(stream.next()));
        if (!entry) return {};
        ORVEL_TRY(content, read_all(stream));
        ORVEL_TRY(more, visit(*entry, content));
        if (!more) return {};
    }
}

Result<std::vector<fs::path>> extract(const fs::path& archive, const fs::path& target, Diagnostics& diagnostics,
                                      const ExtractOptions& options) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fail(fmt::format("{}: {}", target.string(), ec.message()));

    EntryStream stream(options.limits);
    ORVEL_CHECK(plain(stream.open(archive)));
    std::vector<fs::path> written;
    for (;;) {
        ORVEL_TRY(entry, plain(stream.next()));
        if (!entry) return written;
        auto relative = files::relative_path(entry->name, files::Backslash::separates);
        if (!relative) {
            diagnostics.say_line(fmt::format("[archive] skipped unsafe entry name {}", debug_quoted(entry->name)));
            continue;
        }
        if (entry->is_link) {
            diagnostics.say_line(fmt::format("[archive] skipped link or special entry {}", debug_quoted(entry->name)));
            continue;
        }
        if (options.keep && !options.keep(*entry)) continue;
        if (options.map_path) {
            auto mapped = options.map_path(*entry, *relative);
            if (mapped.empty()) continue;
            relative = files::relative_path(mapped.generic_string(), files::Backslash::separates);
            if (!relative) continue;
        }
        auto destination = target / *relative;
        if (entry->is_dir) {
            ORVEL_CHECK(make_dirs(target, destination));
            ::chmod(destination.c_str(), static_cast<mode_t>(dir_mode(*entry, options.keep_modes)));
            continue;
        }
        ORVEL_CHECK(make_dirs(target, destination.parent_path()));
        ORVEL_CHECK(write_entry(stream, destination, file_mode(*entry, options.keep_modes)));
        written.push_back(destination);
    }
}

}  // namespace orvel::archive
