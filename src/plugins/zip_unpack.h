#pragma once
// Reading a plugin archive (ZIP) entry by entry into a folder. Only plain files and folders come
// out: link entries are left out, and an archive with a name that would land outside the folder is
// refused (files::relative_path, a backslash separating). It reads through the platform's streaming archive reader, which counts
// what it unpacks, and needs nothing else of the launcher, so the fuzzer can build it on its own.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result.h"

namespace orvel::plugins {

namespace fs = std::filesystem;

// What one archive may unpack to at most: a small archive that inflates to fill the disk is refused
// once it passes these.
struct UnpackLimits {
    std::uint64_t max_bytes = 512ull << 20;
    std::uint64_t max_entries = 20000;
};

// An archive file, or an archive held in memory.
using ZipSource = std::variant<fs::path, std::string_view>;

// Unpacks every entry, in the archive's order, into `folder`, which must exist and hold nothing the
// archive did not put there (a fresh temporary folder). Failures, in the wording the page shows:
// "打开插件包失败: …", "解析插件包失败: …", "读取插件包内容失败: …", "写入插件文件失败: …",
// "解压插件失败: …", "插件包过大: …"; an unsafe entry name: "解析插件包失败: 条目路径不安全: <name>".
Result<void> unpack_zip(const ZipSource& source, const fs::path& folder, const UnpackLimits& limits = {});

}  // namespace orvel::plugins
