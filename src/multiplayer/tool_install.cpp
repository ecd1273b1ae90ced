#include "multiplayer/tool_install.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "download/file_download.h"
#include "download/download_log.h"
#include "platform/archive.h"
#include "platform/digest.h"
#include "platform/text.h"
#include "platform/verified_file.h"

namespace orvel::multiplayer {

namespace fs = std::filesystem;

namespace {

constexpr const char* NO_PIN = "陶瓦联机组件不可用: 本版本没有固定组件的 SHA-256 校验值";

// Whether the file is a regular one (not a link) whose content has the digest.
bool has_digest(const fs::path& path, const std::string& expected) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
    auto digest = digest::file_hex(path, digest::Algorithm::sha256);
    return digest && *digest == expected;
}

Result<void> fetch_archive(const fs::path& archive, const ToolRelease& release, const RoomsEndpoints& endpoints,
                           const RoomsTimings& timings, download::DownloadLog& log) {
    const auto urls = release.mirror_urls(endpoints);
    std::string last = "没有可用的下载源";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        log.note(fmt::format("陶瓦联机组件下载源 {}: {}", i + 1, urls[i]));
        auto limit = std::chrono::duration_cast<std::chrono::seconds>(timings.archive_download);
        auto fetched = download::download_single_file(urls[i], archive,
                                                      {.total_limit = limit, .subject = download::FileSubject::plain_file});
        if (fetched) return {};
        log.note(fmt::format("陶瓦联机下载失败 {}: {}", urls[i], fetched.error().message));
        last = fetched.error().message;
    }
    return fail(fmt::format("陶瓦联机组件下载失败: {}", last));
}

// The content of the last regular entry that is the executable; none when the archive holds none.
Result<std::optional<std::string>> executable_entry(const fs::path& archive, const ToolRelease& release) {
    const std::string pattern = release.entry_pattern();
    std::optional<std::string> found;
    auto read = archive::for_each(archive, [&](const archive::Entry& entry, const std::string& content) -> Result<bool> {
        if (entry.is_dir || entry.is_link) return true;
        const std::string name = utf8_lossy(entry.name);
        if (name.find(pattern) != std::string::npos && !name.ends_with(".pkg")) found = content;
        return true;
    });
    if (!read) return fail(fmt::format("解析压缩包失败: {}", read.error().message));
    return found;
}

Result<void> unpack(const fs::path& archive, const fs::path& executable, const ToolRelease& release) {
    ORVEL_TRY(content, executable_entry(archive, release));
    if (!content) return fail("压缩包中未找到 Terracotta 可执行文件");
    auto file = files::VerifiedFile::create(executable, {.sha256 = true});
    if (!file) return fail(fmt::format("解压失败: {}", file.error().message));
    if (auto written = file->write(*content); !written) return fail(fmt::format("解压失败: {}", written.error().message));
    if (auto done = file->commit({.sha256 = release.executable_sha256}); !done) {
        if (done.error().fault == files::CommitError::Fault::sha256)
            return fail(fmt::format("陶瓦联机组件校验失败: 可执行文件的 SHA-256 为 {}，应为 {}", file->sha256(),
                                    release.executable_sha256));
        return fail(fmt::format("解压失败: {}", done.error().message));
    }
    std::error_code ec;
    fs::permissions(executable, fs::perms(0755), fs::perm_options::replace, ec);
    return {};
}

}  // namespace

fs::path tool_folder(const fs::path& game_dir) { return game_dir / "terracotta"; }

fs::path tool_executable(const fs::path& game_dir) { return tool_folder(game_dir) / "terracotta"; }

Result<fs::path> terracotta_ensure_binary(const fs::path& game_dir, const ToolRelease& release,
                                          const RoomsEndpoints& endpoints, const RoomsTimings& timings,
                                          download::DownloadLog& log) {
    const fs::path folder = tool_folder(game_dir);
    const fs::path executable = tool_executable(game_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    if (release.archive_sha256.empty() || release.executable_sha256.empty()) return fail(NO_PIN);

    if (fs::exists(fs::symlink_status(executable, ec))) {
        if (has_digest(executable, release.executable_sha256)) return executable;
        log.note(fmt::format("陶瓦联机组件校验不符，重新下载: {}", executable.string()));
        fs::remove(executable, ec);
        if (ec) return fail(ec.message());
    }

    const fs::path archive = folder / release.archive_name();
    ORVEL_CHECK(fetch_archive(archive, release, endpoints, timings, log));
    auto unpacked = [&]() -> Result<void> {
        ORVEL_TRY(digest, digest::file_hex(archive, digest::Algorithm::sha256));
        if (digest != release.archive_sha256)
            return fail(fmt::format("陶瓦联机组件校验失败: 压缩包的 SHA-256 为 {}，应为 {}", digest, release.archive_sha256));
        return unpack(archive, executable, release);
    }();
    fs::remove(archive, ec);
    if (!unpacked) return tl::unexpected(unpacked.error());
    log.note(fmt::format("陶瓦联机组件就绪: {}", executable.string()));
    return executable;
}

}  // namespace orvel::multiplayer
