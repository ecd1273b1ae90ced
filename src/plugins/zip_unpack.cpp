#include "plugins/zip_unpack.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/archive.h"

namespace orvel::plugins {

namespace {

std::string reader_text(struct archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "未知错误";
}

struct ReadHandle {
    ReadHandle() : a(archive_read_new()) { archive_read_support_format_zip(a); }
    ~ReadHandle() { archive_read_free(a); }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    struct archive* a;
};

// An fd that archive_read_open_fd was given is not closed by libarchive.
struct OpenedFd {
    int fd = -1;
    ~OpenedFd() {
        if (fd >= 0) ::close(fd);
    }
};

Result<void> copy_data(struct archive* a, int fd, std::uint64_t& budget, const UnpackLimits& limits) {
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0) return fail(fmt::format("解压插件失败: {}", reader_text(a)));
        if (n == 0) return {};
        if (static_cast<std::uint64_t>(n) > budget)
            return fail(fmt::format("插件包过大: 解压后超过 {} MiB", limits.max_bytes >> 20));
        budget -= static_cast<std::uint64_t>(n);
        const char* data = buffer;
        auto left = static_cast<std::size_t>(n);
        while (left > 0) {
            const ssize_t written = ::write(fd, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail(fmt::format("解压插件失败: {}", std::strerror(errno)));
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
}

bool is_link_or_special(struct archive_entry* entry) {
    const auto type = archive_entry_filetype(entry);
    return archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
           (type != 0 && type != AE_IFREG && type != AE_IFDIR);
}

}  // namespace

fs::path entry_relative_path(std::string_view raw_name) {
    raw_name = raw_name.substr(0, raw_name.find('\0'));
    fs::path out;
    std::size_t start = 0;
    while (start <= raw_name.size()) {
        auto end = raw_name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = raw_name.size();
        const auto part = raw_name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") out /= std::string(part);
        start = end + 1;
    }
    return out;
}

Result<void> unpack_zip(const ZipSource& source, const fs::path& folder, const UnpackLimits& limits) {
    archive::Utf8EntryNames names;
    ReadHandle reader;
    OpenedFd opened;
    if (const auto* path = std::get_if<fs::path>(&source)) {
        opened.fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
        if (opened.fd < 0) return fail(fmt::format("打开插件包失败: {}", std::strerror(errno)));
        if (archive_read_open_fd(reader.a, opened.fd, 64 * 1024) != ARCHIVE_OK)
            return fail(fmt::format("解析插件包失败: {}", reader_text(reader.a)));
    } else {
        const auto bytes = std::get<std::string_view>(source);
        if (archive_read_open_memory(reader.a, bytes.data(), bytes.size()) != ARCHIVE_OK)
            return fail(fmt::format("解析插件包失败: {}", reader_text(reader.a)));
    }

    std::uint64_t budget = limits.max_bytes;
    for (std::uint64_t count = 0;; ++count) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.a, &entry);
        if (status == ARCHIVE_EOF) return {};
        if (status < ARCHIVE_WARN) {
            // The first header is where the reader finds out whether this is a ZIP archive at all.
            if (count == 0) return fail(fmt::format("解析插件包失败: {}", reader_text(reader.a)));
            return fail(fmt::format("读取插件包内容失败: {}", reader_text(reader.a)));
        }
        if (count >= limits.max_entries) return fail(fmt::format("插件包过大: 超过 {} 个条目", limits.max_entries));
        if (is_link_or_special(entry)) continue;  // never recreated: a link could lead anywhere

        const char* raw = archive_entry_pathname_utf8(entry);
        if (raw == nullptr) raw = archive_entry_pathname(entry);
        const std::string_view name = raw != nullptr ? raw : "";
        const fs::path target = folder / entry_relative_path(name);
        std::error_code ec;
        const bool folder_entry = (!name.empty() && (name.back() == '/' || name.back() == '\\')) ||
                                  archive_entry_filetype(entry) == AE_IFDIR;
        if (folder_entry) {
            fs::create_directories(target, ec);  // a failure shows when a file is written into it
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        // The folder is fresh and no link is ever made in it; an earlier entry of the same name is
        // emptied and written again.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return fail(fmt::format("写入插件文件失败: {}", std::strerror(errno)));
        auto copied = copy_data(reader.a, fd, budget, limits);
        if (::close(fd) != 0 && copied) copied = fail(fmt::format("解压插件失败: {}", std::strerror(errno)));
        if (!copied) return copied;
    }
}

}  // namespace orvel::plugins
