#include "platform/archive.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

namespace orvel::archive {

namespace {

std::string archive_text(struct archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown archive error";
}

// One pass over an archive's entries; ZIP is read from its central directory when the source can seek.
class Reader {
public:
    Reader() : handle_(archive_read_new()) {
        archive_read_support_format_zip(handle_);
        archive_read_support_format_tar(handle_);
        archive_read_support_filter_all(handle_);
    }
    ~Reader() { archive_read_free(handle_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Result<void> open_file(const fs::path& path) {
        if (archive_read_open_filename(handle_, path.c_str(), 64 * 1024) != ARCHIVE_OK) return fail(archive_text(handle_));
        return {};
    }
    Result<void> open_memory(const std::string& bytes) {
        if (archive_read_open_memory(handle_, bytes.data(), bytes.size()) != ARCHIVE_OK) return fail(archive_text(handle_));
        return {};
    }

    // The next entry, or none at the end.
    Result<std::optional<Entry>> next() {
        int status = archive_read_next_header(handle_, &current_);
        if (status == ARCHIVE_EOF) return std::optional<Entry>();
        if (status < ARCHIVE_WARN) return fail(archive_text(handle_));
        Entry entry;
        const char* name = archive_entry_pathname_utf8(current_);
        if (name == nullptr) name = archive_entry_pathname(current_);
        entry.name = name != nullptr ? name : "";
        entry.is_dir = archive_entry_filetype(current_) == AE_IFDIR || (!entry.name.empty() && entry.name.back() == '/');
        entry.size = archive_entry_size_is_set(current_) ? static_cast<std::uint64_t>(archive_entry_size(current_)) : 0;
        entry.mode = static_cast<unsigned>(archive_entry_perm(current_));
        entry.is_link = current_is_special();
        return std::optional<Entry>(std::move(entry));
    }

    // A link or special file: never written out, whatever it points at.
    bool current_is_special() const {
        auto type = archive_entry_filetype(current_);
        return archive_entry_hardlink(current_) != nullptr || (type != AE_IFREG && type != AE_IFDIR && type != 0);
    }

    Result<std::string> read_all() {
        std::string out;
        char buffer[64 * 1024];
        for (;;) {
            la_ssize_t n = archive_read_data(handle_, buffer, sizeof buffer);
            if (n < 0) return fail(archive_text(handle_));
            if (n == 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    Result<void> copy_to(int fd) {
        char buffer[64 * 1024];
        for (;;) {
            la_ssize_t n = archive_read_data(handle_, buffer, sizeof buffer);
            if (n < 0) return fail(archive_text(handle_));
            if (n == 0) return {};
            const char* data = buffer;
            auto left = static_cast<std::size_t>(n);
            while (left > 0) {
                ssize_t written = ::write(fd, data, left);
                if (written < 0) {
                    if (errno == EINTR) continue;
                    return fail(std::strerror(errno));
                }
                data += written;
                left -= static_cast<std::size_t>(written);
            }
        }
    }

private:
    Utf8EntryNames names_;  // first member: in place before the archive exists, until after it is freed
    struct archive* handle_;
    struct archive_entry* current_ = nullptr;
};

Result<std::string> find_entry(Reader& reader, const std::string& name) {
    for (;;) {
        ORVEL_TRY(entry, reader.next());
        if (!entry) return fail(fmt::format("压缩包中没有 {}", name));
        if (entry->name == name) return reader.read_all();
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

Result<void> write_entry(Reader& reader, const fs::path& path, unsigned mode) {
    // A link left at the destination by an earlier run is replaced, never written through.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    auto copied = reader.copy_to(fd);
    if (copied && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) copied = fail(std::strerror(errno));
    if (::close(fd) != 0 && copied) copied = fail(std::strerror(errno));
    if (!copied) return fail(fmt::format("{}: {}", path.string(), copied.error().message));
    return {};
}

}  // namespace

Utf8EntryNames::Utf8EntryNames() {
    static locale_t UTF8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (UTF8 != static_cast<locale_t>(0)) previous_ = uselocale(UTF8);
}

Utf8EntryNames::~Utf8EntryNames() {
    if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

Result<std::vector<Entry>> list(const fs::path& archive) {
    Reader reader;
    ORVEL_CHECK(reader.open_file(archive));
    std::vector<Entry> entries;
    for (;;) {
        ORVEL_TRY(entry, reader.next());
        if (!entry) return entries;
        entries.push_back(std::move(*entry));
    }
}

Result<std::string> read_entry(const fs::path& archive, const std::string& name) {
    Reader reader;
    ORVEL_CHECK(reader.open_file(archive));
    return find_entry(reader, name);
}

Result<std::string> read_entry_from_memory(const std::string& bytes, const std::string& name) {
    Reader reader;
    ORVEL_CHECK(reader.open_memory(bytes));
    return find_entry(reader, name);
}

Result<void> for_each(const fs::path& archive,
                      const std::function<Result<bool>(const Entry&, const std::string& content)>& visit) {
    Reader reader;
    ORVEL_CHECK(reader.open_file(archive));
    for (;;) {
        ORVEL_TRY(entry, reader.next());
        if (!entry) return {};
        std::string content;
        if (!entry->is_dir) {
            ORVEL_TRY(bytes, reader.read_all());
            content = std::move(bytes);
        }
        ORVEL_TRY(more, visit(*entry, content));
        if (!more) return {};
    }
}

std::optional<fs::path> safe_relative_path(const std::string& entry_name) {
    if (entry_name.empty() || entry_name.find('\0') != std::string::npos) return std::nullopt;
    if (entry_name.front() == '/' || entry_name.front() == '\\') return std::nullopt;
    // "C:..." names a drive on the system that wrote the archive.
    if (entry_name.size() >= 2 && entry_name[1] == ':' && std::isalpha(static_cast<unsigned char>(entry_name[0])))
        return std::nullopt;
    fs::path out;
    std::size_t start = 0;
    while (start <= entry_name.size()) {
        auto end = entry_name.find_first_of("/\\", start);
        if (end == std::string::npos) end = entry_name.size();
        std::string part = entry_name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            // Backslashes only separate on the system that wrote the name; here they stay in the component.
            out /= entry_name.substr(start, end - start);
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

Result<std::vector<fs::path>> extract(const fs::path& archive, const fs::path& target, const ExtractOptions& options) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fail(fmt::format("{}: {}", target.string(), ec.message()));

    Reader reader;
    ORVEL_CHECK(reader.open_file(archive));
    std::vector<fs::path> written;
    for (;;) {
        ORVEL_TRY(entry, reader.next());
        if (!entry) return written;
        auto relative = safe_relative_path(entry->name);
        if (!relative) {
            std::fprintf(stderr, "[archive] skipped unsafe entry name %s\n", entry->name.c_str());
            continue;
        }
        if (reader.current_is_special()) {
            std::fprintf(stderr, "[archive] skipped link or special entry %s\n", entry->name.c_str());
            continue;
        }
        if (options.keep && !options.keep(*entry)) continue;
        if (options.map_path) {
            auto mapped = options.map_path(*entry, *relative);
            if (mapped.empty()) continue;
            relative = safe_relative_path(mapped.generic_string());
            if (!relative) continue;
        }
        auto destination = target / *relative;
        if (entry->is_dir) {
            ORVEL_CHECK(make_dirs(target, destination));
            ::chmod(destination.c_str(), static_cast<mode_t>(dir_mode(*entry, options.keep_modes)));
            continue;
        }
        ORVEL_CHECK(make_dirs(target, destination.parent_path()));
        ORVEL_CHECK(write_entry(reader, destination, file_mode(*entry, options.keep_modes)));
        written.push_back(destination);
    }
}

}  // namespace orvel::archive
