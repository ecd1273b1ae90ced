#include "content/mod_download.h"

#include <optional>
#include <thread>

#include <fmt/format.h>

#include "install/download/download_log.h"
#include "install/download/guarded_fetch.h"
#include "platform/http.h"
#include "platform/http_status.h"
#include "platform/text.h"
#include "platform/verified_file.h"

namespace orvel::content {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const MOD_DOWNLOAD_USER_AGENT = http::BROWSER_USER_AGENT;

namespace {

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

fs::path bad_file_path(const fs::path& target) {
    fs::path bad = target;
    bad.replace_extension("jar.bad");
    return bad;
}

Result<void> download_mod_file(const std::string& url, const fs::path& target,
                               const std::optional<std::string>& expected_sha1,
                               std::optional<std::uint64_t> expected_size,
                               std::optional<std::chrono::seconds> total_limit,
                               std::optional<std::chrono::milliseconds> no_data_limit,
                               const InstallTimings& timings, const std::atomic<bool>* cancel) {
    http::ClientOptions options;
    options.user_agent = MOD_DOWNLOAD_USER_AGENT;
    options.connect_limit = 10s;
    options.use_system_proxy = false;
    options.total_limit = total_limit ? std::chrono::milliseconds(*total_limit) : 0ms;
    options.idle_limit = no_data_limit.value_or(0ms);
    options.share_connections = false;
    const http::Client client(options);

    http::Request request;
    request.url = url;
    request.headers = {{"accept-encoding", "identity"}};

    long status = 0;
    bool head_seen = false;
    std::string setup_error;  // the whole message of a failure before the body
    std::optional<files::VerifiedFile> file;
    std::string write_error;

    // The installation's own watchdog over the body: too few bytes over a whole window is a stall.
    const install::FetchLimits floor{.idle = no_data_limit.value_or(timings.file_idle), .cancel = cancel,
                                     .floor = timings.stall_floor};
    auto guarded = install::guarded_stream(
        client, request, floor,
        [&](const http::StreamHead& head) {
            head_seen = true;
            status = head.status;
            if (status < 200 || status >= 300) return false;
            std::error_code ec;
            if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
            if (ec) {
                setup_error = ec.message();
                return false;
            }
            auto created = files::VerifiedFile::create(target);
            if (!created) {
                setup_error = fmt::format("创建模组文件失败: {}", created.error().message);
                return false;
            }
            file.emplace(std::move(*created));
            return true;
        },
        [&](std::string_view chunk) {
            if (auto written = file->write(chunk); !written) {
                write_error = written.error().message;
                return false;
            }
            return true;
        });
    auto& outcome = guarded.result;

    if (!head_seen)
        return fail(fmt::format("下载模组文件失败 [{}]: {}", url, outcome ? "" : outcome.error().message));
    if (status < 200 || status >= 300) return fail(fmt::format("下载模组文件失败 [{}]: HTTP {}", url, http::status_text(status)));
    if (!setup_error.empty()) return fail(setup_error);

    // Past this point the temporary file exists; it goes with `file` unless committed or set aside.
    if (!write_error.empty()) return fail(fmt::format("写入模组文件失败: {}", write_error));
    if (guarded.stop == install::FetchStop::idle_timeout)
        return fail(fmt::format("下载模组数据失败 [{}]: {} 秒内速度低于 {} 字节/秒", url,
                                std::chrono::duration<double>(floor.idle).count(), floor.floor));
    if (!outcome) return fail(fmt::format("下载模组数据失败 [{}]: {}", url, outcome.error().message));

    const fs::path bad = bad_file_path(target);
    files::FileChecks checks{.size = expected_size};
    if (expected_sha1) checks.sha1 = ascii_lower(*expected_sha1);
    auto committed = file->commit(checks);
    if (!committed) {
        using Fault = files::CommitError::Fault;
        switch (committed.error().fault) {
            case Fault::size:
                (void)file->keep_as(bad);
                return fail(fmt::format("模组文件大小不符（预期 {} 字节，实际 {} 字节）[{}]，坏文件保留在 {}", *expected_size,
                                        file->size(), url, debug_quoted(bad.string())));
            case Fault::sha1:
                (void)file->keep_as(bad);
                return fail(fmt::format("模组文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}", *expected_sha1,
                                        file->sha1(), url, debug_quoted(bad.string())));
            default: return fail(fmt::format("写入模组文件失败: {}", committed.error().message));
        }
    }
    if (bad != target) remove_quietly(bad);
    return {};
}

Result<void> download_mod_with_fallback(const std::vector<std::string>& urls, const fs::path& target,
                                        const std::optional<std::string>& expected_sha1,
                                        std::optional<std::uint64_t> expected_size, const InstallTimings& timings,
                                        Diagnostics& diagnostics) {
    if (urls.empty()) return fail("下载模组文件失败: 没有可用的下载地址");
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i != 0) std::this_thread::sleep_for(timings.fallback_pause);
        install::dl_log(diagnostics, fmt::format("模组下载尝试 {}/{}: {}", i + 1, urls.size(), urls[i]));
        auto got = download_mod_file(urls[i], target, expected_sha1, expected_size, std::nullopt, std::nullopt, timings);
        if (got) return {};
        install::dl_log(diagnostics, fmt::format("模组下载源失败: {}", got.error().message));
        if (i + 1 == urls.size()) return got;
    }
    return fail("下载模组文件失败: 没有可用的下载地址");
}

}  // namespace orvel::content
