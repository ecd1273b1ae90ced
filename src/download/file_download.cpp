/*
 * Runs one streamed transfer into a temporary file, reduces how it went to a single kind, and
 * turns that kind into a worded error. The head callback prepares the file and the piece callback
 * fills it; both leave behind flags and error text, which kind_of ranks after the stream has
 * returned. The commit follows only a transfer ranked done. Single-file downloads add a client of
 * their own and the wording, and the fallback loop repeats them over a list of addresses.
 */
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

namespace {

using Kind = FileTransfer::Kind;

// What the transfer's facts come to, in the one order every caller reads them in.
Kind kind_of(const StreamOutcome& outcome, bool stopped, bool head_refused, Kind setup, bool write_failed, long status) {
    // A progress callback that refuses to go on sets only stopped, while the cancel and halt flags
    // surface as a FetchStop, so both are asked. They outrank the rest: a transfer cancelled
    // before its head is cancelled, not request_error.
    if (stopped || outcome.stop == FetchStop::cancelled) return Kind::cancelled;
    if (outcome.stop == FetchStop::head_timeout) return Kind::head_timeout;
    if (!outcome.head_seen) return Kind::request_error;
    if (status < 200 || status >= 300) return Kind::status;
    if (head_refused) return Kind::refused_head;
    // A callback that returns false also leaves the stream with an error result, so the local
    // causes are ranked ahead of body_error. A failed write would otherwise be reported as a
    // broken body.
    if (setup != Kind::done) return setup;
    if (write_failed) return Kind::write_error;
    if (outcome.stop == FetchStop::idle_timeout) return Kind::stalled;
    if (outcome.stop == FetchStop::body_timeout) return Kind::body_timeout;
    if (!outcome.result) return Kind::body_error;
    return Kind::done;
}

Kind kind_of(const files::CommitError& refused) {
    using Fault = files::CommitError::Fault;
    switch (refused.fault) {
        case Fault::size: return Kind::wrong_size;
        case Fault::sha1: return Kind::wrong_sha1;
        case Fault::rename: return Kind::rename_error;
        case Fault::write:
        case Fault::sha256:
        case Fault::exists: break;
    }
    return Kind::commit_error;
}

// Each failure's words for one subject; the values follow in the order the texts name them.
struct SubjectWords {
    const char* request_failed;  // address, the client's words or "HTTP <status>"
    const char* data_failed;     // address, the client's words
    const char* too_slow;        // address, seconds, bytes a second
    const char* create_failed;   // the system's words
    const char* write_failed;    // the system's words
    const char* wrong_size;      // expected, actual, address, the bad file
    const char* wrong_sha1;      // expected, actual, address, the bad file
    const char* no_address;
    const char* attempt_note;    // number, count, address
    const char* failure_note;    // the message
};

const SubjectWords& words_for(FileSubject subject) {
    // The entries follow the field order of SubjectWords, and each keeps its placeholders in the
    // order its callers pass the values; the compiler checks neither. Being static, both tables
    // outlive the returned reference.
    static const SubjectWords mod_file{
        "下载模组文件失败 [{}]: {}",
        "下载模组数据失败 [{}]: {}",
        "下载模组数据失败 [{}]: {} 秒内速度低于 {} 字节/秒",
        "创建模组文件失败: {}",
        "写入模组文件失败: {}",
        "模组文件大小不符（预期 {} 字节，实际 {} 字节）[{}]，坏文件保留在 {}",
        "模组文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}",
        "下载模组文件失败: 没有可用的下载地址",
        "模组下载尝试 {}/{}: {}",
        "模组下载源失败: {}",
    };
    static const SubjectWords plain_file{
        "下载文件失败 [{}]: {}",
        "下载文件数据失败 [{}]: {}",
        "下载文件数据失败 [{}]: {} 秒内速度低于 {} 字节/秒",
        "创建文件失败: {}",
        "写入文件失败: {}",
        "文件大小不符（预期 {} 字节，实际 {} 字节）[{}]，坏文件保留在 {}",
        "文件 SHA1 校验失败（预期 {}，实际 {}）[{}]，坏文件保留在 {}",
        "下载文件失败: 没有可用的下载地址",
        "文件下载尝试 {}/{}: {}",
        "文件下载源失败: {}",
    };
    switch (subject) {
        case FileSubject::mod_file: break;
        case FileSubject::plain_file: return plain_file;
    }
    return mod_file;
}

// One of the words above with its values.
template <class... Values>
tl::unexpected<Error> fail_with(const char* text, const Values&... values) {
    // Run-time format strings skip fmt's compile-time check: a text with more placeholders than
    // values throws fmt::format_error here, and surplus values are dropped silently.
    return fail(fmt::format(fmt::runtime(text), values...));
}

}  // namespace

FileTransfer stream_to_file(const http::Client& client, FileRequest request) {
    FileTransfer out;
    Kind setup = Kind::done;
    bool head_refused = false, write_failed = false, stopped = false;
    // Only request.request is moved away; the callbacks go on reading the other fields by
    // reference while this call runs, and the flags they set are read after it returns.
    const StreamOutcome outcome = guarded_stream(
        client, std::move(request.request), request.limits,
        [&](const http::StreamHead& head) {
            // Stored before the test so that a refused status can still be named. Nothing has been
            // created on disk at this point, so a 404 leaves no folder and no temporary file.
            out.status = head.status;
            if (head.status < 200 || head.status >= 300) return false;
            if (request.accept_head && !request.accept_head(head)) {
                head_refused = true;
                return false;
            }
            if (request.create_folder && request.target.has_parent_path()) {
                std::error_code ec;
                fs::create_directories(request.target.parent_path(), ec);
                if (ec) {
                    setup = Kind::folder_error;
                    out.error = ec.message();
                    return false;
                }
            }
            auto created = files::VerifiedFile::create(request.target, request.file_options);
            if (!created) {
                setup = Kind::file_error;
                out.error = created.error().message;
                return false;
            }
            out.file.emplace(std::move(*created));
            out.announced = head.content_length.value_or(0);
            return true;
        },
        [&](std::string_view piece) {
            // Relies on the head callback having filled out.file before it returned true. The test
            // precedes the write, so with a limit of 100 and 90 bytes held, a piece of 11 is
            // dropped whole; no flag is set, and the transfer ranks as body_error.
            if (request.at_most && out.file->size() + piece.size() > *request.at_most) return false;
            if (auto written = out.file->write(piece); !written) {
                write_failed = true;
                out.error = written.error().message;
                return false;
            }
            if (request.progress && !request.progress(out.file->size(), piece.size(), out.announced)) {
                stopped = true;
                return false;
            }
            return true;
        });
    // Text a callback stored is kept, since it names the cause more closely than the client's
    // report of a stopped transfer.
    if (!outcome.result && out.error.empty()) out.error = outcome.result.error().message;
    out.kind = kind_of(outcome, stopped, head_refused, setup, write_failed, out.status);
    if (out.kind != Kind::done) return out;
    files::FileChecks checks = request.checks;
    if (!checks.size && request.check_announced_size && out.announced != 0) checks.size = out.announced;
    if (auto committed = out.file->commit(checks); !committed) {
        // out.file stays filled after a refused commit, so the caller can read its actual size and
        // SHA-1 or keep it aside.
        out.kind = kind_of(committed.error());
        out.error = committed.error().message;
    }
    return out;
}

fs::path bad_file_path(const fs::path& target) {
    fs::path bad = target;
    // Only the last extension goes: mod-1.2.jar gives mod-1.2.jar.bad, while a bare mod-1.2 gives
    // mod-1.jar.bad.
    bad.replace_extension("jar.bad");
    return bad;
}

Result<void> download_single_file(const std::string& url, const fs::path& target, const SingleFileOptions& options) {
    http::ClientOptions client_options;
    client_options.user_agent = SINGLE_FILE_USER_AGENT;
    client_options.connect_limit = 10s;
    client_options.use_system_proxy = false;
    client_options.total_limit = options.total_limit ? std::chrono::milliseconds(*options.total_limit) : 0ms;
    client_options.idle_limit = options.no_data_limit.value_or(0ms);
    client_options.share_connections = false;
    const http::Client client(client_options);

    FileRequest request;
    request.request.url = url;
    // Asks for the file's own bytes, as a compressed reply could make the counted size and SHA-1
    // differ from the expected ones.
    request.request.headers = {{"accept-encoding", "identity"}};
    // The installation's own watchdog over the body: too few bytes over a whole window is a stall.
    request.limits = {.idle = options.no_data_limit.value_or(options.timings.file_idle),
                      .cancel = options.cancel,
                      .floor = options.timings.stall_floor};
    request.target = target;
    request.create_folder = true;
    request.checks.size = options.size;
    if (options.sha1) request.checks.sha1 = ascii_lower(*options.sha1);
    // Copied because request is moved into the next call, and the stalled message still needs the
    // idle window and the floor.
    const FetchLimits floor = request.limits;
    auto got = stream_to_file(client, std::move(request));

    // Past a successful head the temporary file exists; it goes with `got` unless committed or set aside.
    const fs::path bad = bad_file_path(target);
    const SubjectWords& words = words_for(options.subject);
    using Kind = FileTransfer::Kind;
    switch (got.kind) {
        case Kind::done: break;
        case Kind::cancelled:
            // A nonzero status means the head had arrived, so the cancellation is worded as a data
            // failure; otherwise it falls through to the request failure.
            if (got.status != 0) return fail_with(words.data_failed, url, got.error);
            [[fallthrough]];
        case Kind::head_timeout:
        case Kind::request_error: return fail_with(words.request_failed, url, got.error);
        case Kind::status:
        case Kind::refused_head: return fail_with(words.request_failed, url, "HTTP " + http::status_text(got.status));
        case Kind::folder_error: return fail(got.error);
        case Kind::file_error: return fail_with(words.create_failed, got.error);
        case Kind::write_error:
        case Kind::rename_error:
        case Kind::commit_error: return fail_with(words.write_failed, got.error);
        case Kind::stalled:
            return fail_with(words.too_slow, url, std::chrono::duration<double>(floor.idle).count(), floor.floor);
        case Kind::body_timeout:
        case Kind::body_error: return fail_with(words.data_failed, url, got.error);
        // check_announced_size is left off above, so this kind can only come from options.size,
        // which therefore holds a value.
        case Kind::wrong_size:
            (void)got.file->keep_as(bad);
            return fail_with(words.wrong_size, *options.size, got.file->size(), url, debug_quoted(bad.string()));
        case Kind::wrong_sha1:
            (void)got.file->keep_as(bad);
            return fail_with(words.wrong_sha1, *options.sha1, got.file->sha1(), url, debug_quoted(bad.string()));
    }
    if (bad != target) {
        std::error_code ec;
        // Success clears the rejected file an earlier attempt may have left; a failed removal is
        // ignored, since the download itself stands.
        fs::remove(bad, ec);
    }
    return {};
}

Result<void> download_with_fallback(const std::vector<std::string>& urls, const fs::path& target,
                                    const SingleFileOptions& options, DownloadLog& log) {
    const SubjectWords& words = words_for(options.subject);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i != 0) std::this_thread::sleep_for(options.timings.fallback_pause);
        log.note(fmt::format(fmt::runtime(words.attempt_note), i + 1, urls.size(), urls[i]));
        auto got = download_single_file(urls[i], target, options);
        if (got) return {};
        log.note(fmt::format(fmt::runtime(words.failure_note), got.error().message));
        if (i + 1 == urls.size()) return got;
    }
    // Reached only with an empty list, because the last failure returns inside the loop.
    return fail(words.no_address);
}

}  // namespace orvel::download
