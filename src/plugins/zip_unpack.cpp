#include "plugins/zip_unpack.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/archive.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::plugins {

namespace {

using Fault = archive::EntryStream::Fault;

// The stream's failure in the wording the page shows; `reading` names what was being read when the
// reader itself failed.
Error unpack_error(const archive::EntryStream::Failure& failure, const char* reading) {
    switch (failure.fault) {
        case Fault::open: return Error{fmt::format("打开插件包失败: {}", failure.message)};
        case Fault::format: return Error{fmt::format("解析插件包失败: {}", failure.message)};
        case Fault::too_large:
        case Fault::too_many: return Error{fmt::format("插件包过大: {}", failure.message)};
        case Fault::read:
        case Fault::write: break;
    }
    return Error{fmt::format("{}: {}", reading, failure.message)};
}

}  // namespace

Result<void> unpack_zip(const ZipSource& source, const fs::path& folder, const UnpackLimits& limits) {
    archive::EntryStream stream({.max_bytes = limits.max_bytes, .max_entries = limits.max_entries}, archive::Formats::zip);
    const auto* path = std::get_if<fs::path>(&source);
    auto opened = path != nullptr ? stream.open(*path) : stream.open_memory(std::get<std::string_view>(source));
    if (!opened) return tl::unexpected(unpack_error(opened.error(), "读取插件包内容失败"));

    for (;;) {
        auto next = stream.next();
        if (!next) return tl::unexpected(unpack_error(next.error(), "读取插件包内容失败"));
        if (!*next) return {};
        const archive::Entry& entry = **next;
        if (entry.is_link) continue;  // never recreated: a link could lead anywhere

        const std::string_view name = entry.name;
        // Names are read as the system that wrote them did, a backslash separating.
        const auto relative = files::relative_path(name, files::Backslash::separates);
        if (!relative) return fail(fmt::format("解析插件包失败: 条目路径不安全: {}", debug_quoted(name)));
        const fs::path target = folder / *relative;
        std::error_code ec;
        if (entry.is_dir || (!name.empty() && name.back() == '\\')) {
            fs::create_directories(target, ec);  // a failure shows when a file is written into it
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        // The folder is fresh and no link is ever made in it; an earlier entry of the same name is
        // emptied and written again.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return fail(fmt::format("写入插件文件失败: {}", std::strerror(errno)));
        Result<void> copied = stream.copy_to(fd).map_error([](const auto& failure) { return unpack_error(failure, "解压插件失败"); });
        if (::close(fd) != 0 && copied) copied = fail(fmt::format("解压插件失败: {}", std::strerror(errno)));
        if (!copied) return copied;
    }
}

}  // namespace orvel::plugins
