#include "download/file_download.h"

#include <optional>
#include <thread>

#include <fmt/format.h>

#include "download/download_log.h"
#include "platform/http.h"
#include "platform/http_status.h"
#include "platform/text.h"

namespace orvel::download {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const SINGLE_FILE_USER_AGENT = http::BROWSER_USER_AGENT;

FileTransfer stream_to_file(const http::Client& client, FileRequest request) {
    FileTransfer out;
    out.outcome = guarded_stream(
        client, std::move(request.request), request.limits,
        [&](const http::StreamHead& head) {
            out.status = head.status;
            if (!out.status_ok()) return false;
            if (request.create_folder && request.target.has_parent_path()) {
                std::error_code ec;
                fs::create_directories(request.target.parent_path(), ec);
                if (ec) {
                    out.setup = FileTransfer::Setup::folder;
                    out.setup_error = ec.message();
                    return false;
                }
            }
            auto created = files::VerifiedFile::create(request.target, request.file_options);
            if (!created) {
                out.setup = FileTransfer::Setup::file;
                out.setup_error = created.error().message;
                return false;
            }
            out.file.emplace(std::move(*created));
            out.announced = head.content_length.value_or(0);
            return true;
        },
        [&](std::string_view piece) {
            if (auto written = out.file->write(piece); !written) {
                out.write_error = written.error().message;
                return false;
            }
            if (request.progress && !request.progress(out.file->size(), piece.size(), out.announced)) {
                out.stopped = true;
                return false;
            }
            return true;
        });
    if (!out.file || !out.outcome.result || !out.write_error.empty() || out.stopped) return out;
    files::FileChecks checks = request.checks;
    if (!checks.size && request.check_announced_size && out.announced != 0) checks.size = out.announced;
    if (auto committed = out.file->commit(checks); !committed) out.commit_error = committed.error();
    return out;
}

fs::path bad_file_path(const fs::path& target) {
    fs::path bad = target;
    bad.replace_extension("jar.bad");
    return bad;
}

Result<void> download_single_file(const std::string& url, const fs::path& target,
                                  const std::optional<std::string>& expected_sha1,
                                  std::optional<std::uint64_t> expected_size,
                                  std::optional<std::chrono::seconds> total_limit,
                                  std::optional<std::chrono::milliseconds> no_data_limit,
                                  const InstallTimings& timings, const std::atomic<bool>* cancel) {
    http::ClientOptions options;
    options.user_agent = SINGLE_FILE_USER_AGENT;
    options.connect_limit = 10s;
    options.use_system_proxy = false;
    options.total_limit = total_limit ? std::chrono::milliseconds(*total_limit) : 0ms;
    options.idle_limit = no_data_limit.value_or(0ms);
    options.share_connections = false;
    const http::Client client(options);

    FileRequest request;
    request.request.url = url;
    request.request.headers = {{"accept-encoding", "identity"}};
    // The installation's own watchdog over the body: too few bytes over a whole window is a stall.
    request.limits = {.idle = no_data_limit.value_or(timings.file_idle), .cancel = cancel, .floor = timings.stall_floor};
    request.target = target;
    request.create_folder = true;
    request.checks.size = expected_size;
    if (expected_sha1) request.checks.sha1 = ascii_lower(*expected_sha1);
    const FetchLimits floor = request.limits;
    auto got = stream_to_file(client, std::move(request));
    const auto& outcome = got.outcome.result;

    if (!got.outcome.head_seen)
        return fail(fmt::format("下载模组文件失败 [{}]: {}", url, outcome ? "" : outcome.error().message));
    if (!got.status_ok()) return fail(fmt::format("下载模组文件失败 [{}]: HTTP {}", url, http::status_text(got.status)));
    if (got.setup == FileTransfer::Setup::folder) return fail(got.setup_error);
    if (got.setup == FileTransfer::Setup::file) return fail(fmt::format("创建模组文件失败: {}", got.setup_error));

    // Past this point the temporary file exists; it goes with `got` unless committed or set aside.
    if (!got.write_error.empty()) return fail(fmt::format("写入模组文件失败: {}", got.write_error));
    if (got.outcome.stop == FetchStop::idle_timeout)
        return fail(fmt::format("下载模组数据失败 [{}]: {} 秒内速度低于 {} 字节/秒", url,
                                std::chrono::duration<double>(floor.idle).count(), floor.floor));
    if (!outcome) return fail(fmt::format("下载模组数据失败 [{}]: {}", url, outcome.error().message));

    const fs::path bad = bad_file_path(target);
    if (got.commit_error) {
        using Fault = files::CommitError::Fault;
        switch (got.commit_error->fault) {
            case Fault::size:
                (void)got.file->keep_as(bad);
                return fail(fmt::format("模组文件大小不符（预期 {} 字节，实际 {} 字节）[{}]，坏文件保留在 {}", *expected_size,
                                        got.file->size(), url, debug_quoted(bad.string())));
            case Fault::sha1:
                (void)got.file->keep_as(bad);
                return fail(fmt::format("模组文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}", *expected_sha1,
                                        got.file->sha1(), url, debug_quoted(bad.string())));
            default: return fail(fmt::format("写入模组文件失败: {}", got.commit_error->message));
        }
    }
    if (bad != target) {
        std::error_code ec;
        fs::remove(bad, ec);
    }
    return {};
}

Result<void> download_with_fallback(const std::vector<std::string>& urls, const fs::path& target,
                                    const std::optional<std::string>& expected_sha1,
                                    std::optional<std::uint64_t> expected_size, const InstallTimings& timings,
                                    DownloadLog& log) {
    if (urls.empty()) return fail("下载模组文件失败: 没有可用的下载地址");
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i != 0) std::this_thread::sleep_for(timings.fallback_pause);
        log.note(fmt::format("模组下载尝试 {}/{}: {}", i + 1, urls.size(), urls[i]));
        auto got = download_single_file(urls[i], target, expected_sha1, expected_size, std::nullopt, std::nullopt, timings);
        if (got) return {};
        log.note(fmt::format("模组下载源失败: {}", got.error().message));
        if (i + 1 == urls.size()) return got;
    }
    return fail("下载模组文件失败: 没有可用的下载地址");
}

}  // namespace orvel::download
