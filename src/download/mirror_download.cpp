#include "download/mirror_download.h"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "download/file_download.h"
#include "download/guarded_fetch.h"
#include "download/mirror_rewrite.h"
#include "platform/digest.h"
#include "platform/http_status.h"

namespace orvel::download {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

enum class TryEnd { success, failed, not_found, cancelled };

// How one try ended, and for a failed one the cause in the words the page reads: the client's own,
// the status, a time limit or the check that refused the bytes.
struct TryOutcome {
    TryEnd end;
    std::string cause;
};

// The checksum a repository publishes beside a file. none: no checksum exists (404); error: the
// source could not answer, so this candidate is passed over.
struct RepositorySha1 {
    enum class Kind { found, none, error } kind;
    std::string sha1;
};

RepositorySha1 repository_sha1(const DownloadEnv& env, const std::string& address) {
    const auto& t = env.timings;
    auto fetched = fetch_body(env.client, address + ".sha1", {t.metadata_head, 0ms, t.metadata_body}, t.metadata_total);
    using K = BodyFetch::Kind;
    if (fetched.kind == K::status && fetched.status == 404) return {RepositorySha1::Kind::none, ""};
    if (fetched.kind != K::ok) {
        env.log.say(fmt::format("校验文件获取失败: {}.sha1\n", address));
        return {RepositorySha1::Kind::error, ""};
    }
    auto published = digest::sha1_text(fetched.body);
    if (!published) {
        env.log.say(fmt::format("校验文件无效: {}.sha1\n", address));
        return {RepositorySha1::Kind::error, ""};
    }
    return {RepositorySha1::Kind::found, *published};
}

TryOutcome one_try(const DownloadEnv& env, const MirrorJob& job, const std::string& address, int number,
                   const char* label, const std::optional<std::string>& expected) {
    const auto& t = env.timings;
    http::Request request;
    request.url = address;
    // No compressed transfer: announced lengths, progress and size checks refer to the file bytes.
    request.headers = {{"Accept-Encoding", "identity"}};

    int last_percent = -1;
    FileRequest file_request{
        .request = std::move(request),
        .limits = {t.file_head, t.file_idle, 0ms, &env.cancel, t.stall_floor, env.halt},
        .target = job.destination,
        .file_options = {.temp_path = temp_path_for(job.destination)},
        .checks = {.sha1 = expected},
        .check_announced_size = true,
        .progress =
            [&](std::uint64_t downloaded, std::uint64_t, std::uint64_t announced) {
                if (job.progress && announced != 0) {
                    double ratio = static_cast<double>(downloaded) / static_cast<double>(announced);
                    int percent = static_cast<int>(ratio * 100.0);
                    if (percent != last_percent) {
                        last_percent = percent;
                        const auto& span = *job.progress;
                        double value = std::round(span.start + (span.end - span.start) * ratio);
                        env.events.emit("download-progress",
                                        {{"stage", span.text},
                                         {"progress", static_cast<std::uint64_t>(std::max(0.0, value))},
                                         {"downloaded", downloaded},
                                         {"total", announced}});
                    }
                }
                return !env.stopped();
            },
    };
    // Removed with this try unless moved into place: nothing of a failed try survives.
    auto got = stream_to_file(env.client, std::move(file_request));
    const std::uint64_t announced = got.announced;
    const std::uint64_t downloaded = got.file ? got.file->size() : 0;
    // A cause that is a whole line of the log as well, the address after it.
    auto logged = [&](std::string cause) {
        env.log.say(fmt::format("{} ({})\n", cause, address));
        return TryOutcome{TryEnd::failed, std::move(cause)};
    };
    using Kind = FileTransfer::Kind;
    switch (got.kind) {
        case Kind::done: return {TryEnd::success, ""};
        case Kind::cancelled: env.log.say("下载被取消\n"); return {TryEnd::cancelled, ""};
        case Kind::head_timeout:
            env.log.say(fmt::format("{}源请求超时 ({}s): {}\n", label, t.file_head.count() / 1000, address));
            return {TryEnd::failed, "请求超时"};
        case Kind::request_error:
            env.log.say(fmt::format("{}源请求失败 ({}): {}\n", label, address, got.error));
            return {TryEnd::failed, got.error};
        case Kind::status:
        case Kind::refused_head: {
            const std::string status = http::status_text(got.status);
            env.log.say(fmt::format("{}源 HTTP 错误 ({}): {} - {}\n", label, number, status, address));
            return {got.status == 404 ? TryEnd::not_found : TryEnd::failed, "HTTP " + status};
        }
        case Kind::folder_error:
        case Kind::file_error: return logged(fmt::format("创建临时文件失败: {}", got.error));
        case Kind::write_error:
        case Kind::commit_error: return logged(fmt::format("写入失败: {}", got.error));
        case Kind::stalled: {
            std::string cause = fmt::format("{} 秒无数据", t.file_idle.count() / 1000);
            env.log.say(fmt::format("下载超时: {}\n", cause));
            return {TryEnd::failed, std::move(cause)};
        }
        case Kind::body_timeout:
        case Kind::body_error:
            env.log.say(fmt::format("读取失败: {} (已下载 {} / {} 字节, 源 {})\n", got.error, downloaded, announced, address));
            return {TryEnd::failed, got.error};
        case Kind::wrong_size: return logged(fmt::format("文件不完整: 期望 {} 字节, 实际 {} 字节", announced, downloaded));
        case Kind::wrong_sha1: return logged(fmt::format("SHA1 校验失败: 期望 {} 实际 {}", *expected, got.file->sha1()));
        case Kind::rename_error: return logged(fmt::format("重命名失败: {}", got.error));
    }
    return {TryEnd::failed, got.error};
}

}  // namespace

bool DownloadEnv::stopped() const {
    return cancel.load(std::memory_order_acquire) || (halt && halt->load(std::memory_order_acquire));
}

fs::path temp_path_for(const fs::path& destination) {
    fs::path temp = destination;
    temp.replace_extension("tmp");
    return temp;
}

Result<void> download_with_mirrors(const DownloadEnv& env, const MirrorJob& job) {
    if (env.stopped()) return fail(CANCELLED_MESSAGE);

    std::error_code ec;
    if (fs::exists(job.destination, ec)) {
        if (job.sha1) {
            if (digest::file_has_sha1(job.destination, *job.sha1)) return {};
            remove_quietly(job.destination);
        } else {
            auto size = fs::file_size(job.destination, ec);
            if (!ec && size > 1024) return {};
            remove_quietly(job.destination);
        }
    }
    if (job.destination.has_parent_path()) {
        fs::create_directories(job.destination.parent_path(), ec);
        if (ec) return fail(ec.message());
    }

    auto candidates = candidate_urls(job.url, env.mirror_bases, env.endpoints);
    bool last_try_cancelled = false;
    // The player is told why the official address failed, its last try's cause. A mirror only
    // mirrors that address, and its 404 says no more than that it lacks the file, so a mirror's cause
    // stands only where the official address made no try, and its 404 never over another's cause.
    std::optional<std::string> cause;
    bool official_tried = false;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const std::string& address = candidates[index];
        const bool official = index == 0;
        const char* label = official ? "原始" : "镜像";
        if (env.stopped()) return fail(CANCELLED_MESSAGE);

        std::optional<std::string> expected = job.sha1;
        bool usable = true;
        if (!expected && job.sha1_from_repository) {
            auto published = repository_sha1(env, address);
            if (published.kind == RepositorySha1::Kind::found) {
                expected = published.sha1;
            } else if (published.kind == RepositorySha1::Kind::none) {
                env.log.say(fmt::format("仓库未发布校验值，文件未经校验: {}\n", address));
            } else {
                usable = false;
            }
        }
        for (int number = 1; usable && number <= 2; ++number) {
            if (env.stopped()) return fail(CANCELLED_MESSAGE);
            // A short pause before the second try: a blocking wait on this download's own pool thread.
            if (number == 2) std::this_thread::sleep_for(env.timings.retry_pause);
            auto got = one_try(env, job, address, number, label, expected);
            last_try_cancelled = got.end == TryEnd::cancelled;
            if (got.end == TryEnd::success) return {};
            if (official) {
                official_tried = true;
                cause = got.cause;
            } else if (!official_tried && (!cause || got.end != TryEnd::not_found)) {
                cause = got.cause;
            }
            if (got.end == TryEnd::not_found) break;
        }
        env.log.say(fmt::format("源 {} 失败，切换下一个\n", address));
    }
    if (last_try_cancelled) return fail(CANCELLED_MESSAGE);
    if (!cause) return fail(fmt::format("所有源均无法下载: {}", job.url));
    return fail(fmt::format("所有源均无法下载: {}：{}", job.url, *cause));
}

}  // namespace orvel::download
