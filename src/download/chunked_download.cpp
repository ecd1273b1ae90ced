/*
 * Downloads one address into one file, by one of two routes chosen from the answer to a HEAD
 * request. If the server names byte ranges and a length, the file is split into pieces, parallel
 * workers fetch each into its own part file, and the parts are appended in order to a staged file
 * that then takes the target's place. Otherwise a single GET writes the target through
 * stream_to_file. The workers share one record whose abort flag lets the first failure stop the
 * rest. Both routes report through the same progress event, in which "downloaded" is mostly the
 * bytes since the last report, not a running total.
 */
#include "download/chunked_download.h"

#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "download/file_download.h"
#include "download/parallel_pass.h"
#include "core/utilities.h"
#include "platform/fs.h"
#include "platform/http_status.h"
#include "platform/text.h"
#include "platform/url.h"
#include "platform/verified_file.h"

namespace orvel::download {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t CHUNK_SIZE = 2097152;
// With pieces of 2 MiB, at most 128 MiB of ranges are being asked for at the same time.
constexpr std::ptrdiff_t MAX_CHUNKS_AT_ONCE = 64;
constexpr int CHUNK_TRIES = 3;

void emit(Emitter& events, Json payload) { events.emit("download-file-progress", payload); }

Json stage_event(const std::string& stage, std::uint64_t progress) {
    Json out = Json::object();
    out["stage"] = stage;
    out["progress"] = progress;
    return out;
}

// Four digits with leading zeros, so piece 7 is "chunk_0007". An index above 9999 simply grows
// wider and stays distinct.
std::string chunk_name(std::size_t index) { return fmt::format("chunk_{:04}", index); }

// The merged file, whole and checked against `size`, takes the target's place.
Result<void> move_into_place(files::VerifiedFile& file, std::uint64_t size, Emitter& events) {
    // A size mismatch gets its own message with both byte counts, while any other commit error
    // passes on the system's words. The closing event at 100 is sent only after the commit
    // succeeded, so a listener that sees it can rely on the file being there.
    if (auto committed = file.commit({.size = size}); !committed) {
        if (committed.error().fault == files::CommitError::Fault::size)
            return fail(fmt::format("分块下载失败: 合并后大小 {} 字节，应为 {} 字节", file.size(), size));
        return fail(committed.error().message);
    }
    emit(events, stage_event("下载完成", 100));
    return {};
}

// Both ends are inclusive, as in a Range header: the first piece of a large file runs from 0 to
// 2097151.
struct ChunkPlan {
    std::size_t index;
    std::uint64_t first, last;
    fs::path part;
};

// Mostly references, so it must not outlive the call to ranged, which joins its workers before
// this goes out of scope. Apart from the abort flag its own fields are only read once the workers
// run.
struct Shared {
    const http::Client& client;
    const InstallTimings& timings;
    Emitter& events;
    Diagnostics& log;
    std::string url, referer;
    std::uint64_t total;
    std::size_t chunks;
    std::atomic<bool> abort{false};  // a chunk failed: the others stop early
};

// One ranged piece into its part file, which appears only whole: a 206 must carry exactly the
// asked range and length; a 200 is the whole file and is taken only when this one piece is the
// whole file.
std::optional<std::string> fetch_chunk(Shared& s, const ChunkPlan& plan) {
    // The end is inclusive, hence the + 1: 4194304 to 4999999 is 805,696 bytes.
    const std::uint64_t want = plan.last - plan.first + 1;
    const std::string expected_range = fmt::format("bytes {}-{}/{}", plan.first, plan.last, s.total);
    for (int attempt = 0; attempt < CHUNK_TRIES; ++attempt) {
        // "aborted" is a marker, not a cause. ranged passes over it when it looks for the error to
        // report, so the piece that really failed is the one named.
        if (s.abort) return "aborted";
        if (attempt > 0) std::this_thread::sleep_for(s.timings.retry_pause);
        http::Request request;
        request.url = s.url;
        request.headers = {{"Range", fmt::format("bytes={}-{}", plan.first, plan.last)}, {"Referer", s.referer}};
        auto got = stream_to_file(
            s.client,
            {.request = std::move(request),
             .limits = {0ms, s.timings.chunk_idle, 0ms, &s.abort, s.timings.stall_floor},
             .target = plan.part,
             .checks = {.size = want},
             .accept_head =
                 [&](const http::StreamHead& head) {
                     if (head.status == 206)
                         return head.header("content-range") == expected_range &&
                                (!head.content_length || *head.content_length == want);
                     // With a single piece, want equals total, so a full 200 body also meets the
                     // size check. With more pieces it would put the start of the file into every
                     // part.
                     return head.status == 200 && s.chunks == 1 && (!head.content_length || *head.content_length == s.total);
                 },
             .at_most = want});
        using Kind = FileTransfer::Kind;
        // Each continue here belongs to the enclosing for loop and so uses up one try. Only
        // success and a failed write return from inside the switch.
        switch (got.kind) {
            case Kind::done: {
                Json progress = Json::object();
                // Just this piece's length, sent once when the piece is complete, so a listener
                // has to add these up. Failed tries report nothing and are not counted twice.
                progress["downloaded"] = want;
                emit(s.events, progress);
                return std::nullopt;
            }
            // No answer for this range yet: the next try asks again.
            case Kind::head_timeout:
            case Kind::request_error:
            case Kind::status:
            case Kind::refused_head: continue;
            case Kind::cancelled:
                // Status 0 means no response head had arrived, so there is no broken transfer
                // worth a log line.
                if (got.status == 0) continue;
                [[fallthrough]];
            case Kind::body_timeout:
            case Kind::body_error:
                s.log.say(fmt::format("分块 {} 下载失败: {}\n", plan.index, got.error));
                continue;
            case Kind::stalled:
                s.log.say(fmt::format("分块 {} 下载失败: {} 秒无数据\n", plan.index, s.timings.chunk_idle.count() / 1000));
                continue;
            case Kind::wrong_size:
                s.log.say(fmt::format("分块 {} 下载失败: 长度 {} 字节，应为 {} 字节\n", plan.index, got.file->size(), want));
                continue;
            // The part file itself cannot be written: trying again would not help.
            case Kind::folder_error:
            case Kind::file_error:
            case Kind::write_error:
            case Kind::wrong_sha1:
            case Kind::rename_error:
            case Kind::commit_error:
                s.log.say(fmt::format("写入分块 {} 失败: {}\n", plan.index, got.error));
                return fmt::format("chunk {} write error", plan.index);
        }
    }
    return fmt::format("chunk {} failed", plan.index);
}

Result<void> ranged(const http::Client& client, Emitter& events, Diagnostics& log, const InstallTimings& timings,
                    const std::string& url, const std::string& referer, const fs::path& target, std::uint64_t total) {
    // Rounds up: 5,000,000 bytes give 3 pieces, two full ones and a last one of 805,696 bytes. The
    // caller comes here only with a total above 0, which the total - 1 below depends on, since it
    // would wrap at 0.
    const std::size_t n = std::max<std::uint64_t>(1, (total + CHUNK_SIZE - 1) / CHUNK_SIZE);
    Json begin = stage_event(fmt::format("下载中 ({} 块, {} 总大小)...", n, format_bytes(total)), 0);
    begin["total"] = total;
    begin["downloaded"] = 0;
    emit(events, begin);

    const fs::path folder = (target.has_parent_path() ? target.parent_path() : fs::path(".")) /
                            (".orvel_dl_" + utf8_lossy(target.filename().string()));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    auto remove_folder = [&] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    };

    // Filled completely before the first worker starts, because workers hold references to its
    // elements and a later push_back could move them.
    std::vector<ChunkPlan> plans;
    for (std::size_t i = 0; i < n; ++i)
        plans.push_back({i, i * CHUNK_SIZE, std::min<std::uint64_t>(total - 1, i * CHUNK_SIZE + CHUNK_SIZE - 1),
                         folder / chunk_name(i)});
    Shared shared{client, timings, events, log, url, referer, total, n};
    // One slot per piece, each written by its own worker and read here only after the join, so no
    // lock is needed. An empty slot means either done or never started.
    std::vector<std::optional<std::string>> errors(n);
    {
        // Joined before the folder is removed, so no chunk writes into a later call's folder.
        ParallelPass pass(std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(n), MAX_CHUNKS_AT_ONCE));
        for (std::size_t i = 0; i < n; ++i) {
            bool started = pass.start(
                [&shared, &plans, &errors, i] {
                    errors[i] = fetch_chunk(shared, plans[i]);
                    if (errors[i]) shared.abort = true;
                },
                shared.abort, 100ms);
            // Pieces that were never started keep an empty error slot. The check for the part file
            // further down is what finds them.
            if (!started) break;
        }
        pass.join();
    }
    // Looks for a real cause first. If piece 2 was stopped early because piece 5 failed, the
    // message names piece 5 although 2 comes first.
    for (std::size_t i = 0; i < n; ++i) {
        if (errors[i] && *errors[i] != "aborted") {
            remove_folder();
            return fail(fmt::format("分块下载失败: {}", *errors[i]));
        }
    }
    // Whatever is left without a real cause: a piece that was aborted or never started. Merging
    // begins only when every part exists.
    for (std::size_t i = 0; i < n; ++i) {
        if (errors[i] || !fs::exists(plans[i].part, ec)) {
            remove_folder();
            return fail(fmt::format("分块下载失败: chunk {} failed", i));
        }
    }

    emit(events, stage_event("正在合并文件...", 95));
    // The merged file is staged beside the target and moved into place only when it is whole.
    auto merged = files::VerifiedFile::create(target);
    if (!merged) {
        remove_folder();
        return fail(merged.error().message);
    }
    // The plans are in index order, which is byte order, so plain appending rebuilds the file.
    // Arrival order does not matter.
    for (const auto& plan : plans) {
        auto appended = merged->append_from(plan.part);
        if (!appended) {
            merged->abort();
            remove_folder();
            return appended;
        }
    }
    // The parts are no longer needed once the staged file holds all their bytes, so they go
    // whether or not the commit succeeds.
    remove_folder();
    return move_into_place(*merged, total, events);
}

// A total of 0 means the length is unknown: no size is then demanded up front, and progress uses
// the length announced by the GET, if any.
Result<void> single_stream(const http::Client& client, Emitter& events, const InstallTimings& timings,
                           const std::string& url, const std::string& referer, const fs::path& target,
                           std::uint64_t total) {
    emit(events, stage_event("单线程下载中...", 5));
    http::Request request;
    request.url = url;
    request.headers = {{"Referer", referer}};
    // Bytes not yet reported. Pieces that cause no event add up here and go out with the next one.
    std::uint64_t since_event = 0;
    std::optional<std::uint64_t> last_percent;
    FileRequest file_request{
        .request = std::move(request),
        .limits = {0ms, timings.chunk_idle, 0ms, nullptr, timings.stall_floor},
        .target = target,
        .checks = {.size = total > 0 ? std::optional(total) : std::nullopt},
        .check_announced_size = true,
        .progress =
            [&](std::uint64_t written, std::uint64_t piece, std::uint64_t announced) {
                const std::uint64_t size = total > 0 ? total : announced;
                since_event += piece;
                if (size > 0) {
                    std::uint64_t p = written * 100 / size;
                    // One event per change of the whole percent, not one per piece read.
                    if (!last_percent || *last_percent != p) {
                        last_percent = p;
                        // The transfer fills the bar from 5 to 95: at 25 percent it shows 5 + 2250
                        // / 100 = 27. The cap at 100 keeps it at 95 if more bytes arrive than
                        // expected.
                        Json event = stage_event(fmt::format("单线程下载中 ({}/{})", format_bytes(written), format_bytes(size)),
                                                 5 + (std::min<std::uint64_t>(p, 100) * 90) / 100);
                        event["total"] = size;
                        event["downloaded"] = since_event;
                        since_event = 0;
                        emit(events, event);
                    }
                } else if (written % 1048576 < 262144) {
                    Json event = Json::object();
                    event["stage"] = fmt::format("单线程下载中 ({} 已下载)", format_bytes(written));
                    event["downloaded"] = since_event;
                    since_event = 0;
                    emit(events, event);
                }
                return true;
            },
    };
    auto got = stream_to_file(client, std::move(file_request));
    // Gives the incomplete-file message below the length it was measured against when HEAD
    // supplied none.
    if (total == 0) total = got.announced;
    using Kind = FileTransfer::Kind;
    switch (got.kind) {
        case Kind::done: break;
        case Kind::cancelled:
        case Kind::head_timeout:
        case Kind::request_error:
            // Status 0 means the request failed before any response head. Otherwise the answer had
            // begun and reading it failed.
            if (got.status == 0) return fail(fmt::format("下载失败: {}", got.error));
            return fail(fmt::format("读取数据失败: {}", got.error));
        case Kind::status:
        case Kind::refused_head: return fail(fmt::format("服务器返回错误: HTTP {}", http::status_text(got.status)));
        case Kind::folder_error:
        case Kind::file_error:
        case Kind::write_error:
        case Kind::wrong_sha1:
        case Kind::rename_error:
        case Kind::commit_error: return fail(got.error);
        case Kind::stalled: return fail(fmt::format("读取数据失败: {} 秒无数据", timings.chunk_idle.count() / 1000));
        case Kind::body_timeout:
        case Kind::body_error: return fail(fmt::format("读取数据失败: {}", got.error));
        case Kind::wrong_size:
            return fail(fmt::format("读取数据失败: 文件不完整，期望 {} 字节，实际 {} 字节", total, got.file->size()));
    }
    emit(events, stage_event("下载完成", 100));
    return {};
}

}  // namespace

std::string referer_for(const std::string& address) {
    const auto parsed = url::parse_address(address);
    if (!parsed) return address;
    return fmt::format("{}://{}", parsed->scheme, parsed->host);
}

Result<std::string> download_file(Emitter& events, Diagnostics& log, const InstallTimings& timings,
                                  const std::string& url, const std::string& save_path) {
    // The client sets no total or idle limit, since a large file may take long. The HEAD request
    // sets its own total limit, and the streams carry theirs in their limits.
    http::Client client({.user_agent = http::BROWSER_USER_AGENT, .connect_limit = timings.chunk_connect,
                         .total_limit = 0ms, .idle_limit = 0ms, .share_connections = true});
    const fs::path target(save_path);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    emit(events, stage_event("正在获取文件信息...", 0));
    const std::string referer = referer_for(url);

    http::Request head;
    head.method = "HEAD";
    head.url = url;
    head.headers = {{"Referer", referer}};
    head.total_limit = timings.chunk_idle;  // a probe that never answers must not hang the download
    auto probe = client.send(head);
    std::uint64_t total = 0;
    bool ranges = false;
    // A failed HEAD is not an error of the download: total stays 0, ranges stays false, and the
    // plain GET decides.
    if (!probe) {
        log.say(fmt::format("HEAD 请求失败 (将回退到 GET): {}\n", probe.error().message));
    } else if (probe->status == 405) {
        log.say("HEAD 不被支持 (405)，回退到 GET 探测\n");
    } else if (!probe->ok()) {
        log.say(fmt::format("HEAD 返回 {}，回退到 GET 探测\n", http::status_text(probe->status)));
    } else {
        std::string length = probe->header("content-length");
        if (!length.empty()) {
            // stoull throws on text without a leading number and on one too large for its type.
            // Both then count as an unknown length.
            try {
                total = std::stoull(length);
            } catch (...) {
                total = 0;
            }
        }
        // Ranges need a known length to plan the pieces. A length without range support is still
        // kept, and single_stream checks the finished file against it.
        ranges = probe->header("accept-ranges") == "bytes" && total > 0;
    }
    if (ranges) {
        ORVEL_CHECK(ranged(client, events, log, timings, url, referer, target, total));
    } else {
        ORVEL_CHECK(single_stream(client, events, timings, url, referer, target, total));
    }
    return save_path;
}

}  // namespace orvel::download
