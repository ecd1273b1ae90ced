#pragma once
// One response streamed into one file. `stream_to_file` is the loop every download shares: the
// request under the installation's limits, the body counted and hashed into a `VerifiedFile` beside
// the target, and the commit under the checks; it answers one outcome whose kind it decides once,
// and each caller words the kinds in its own messages. `download_single_file` is the single-file
// download built on it that the mods, the modpacks, the loaders' library pre-fetch and the room tool
// share.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/guarded_fetch.h"
#include "download/download_log.h"
#include "platform/result.h"
#include "platform/timings.h"
#include "platform/verified_file.h"

namespace orvel::download {

struct FileRequest {
    http::Request request;
    FetchLimits limits;
    std::filesystem::path target;
    files::VerifiedFileOptions file_options = {};
    // Creates the target's folder once a successful head arrives.
    bool create_folder = false;
    files::FileChecks checks;
    // Without a size in `checks`, a body whose head announced a length other than 0 is held to it.
    bool check_announced_size = false;
    // A 2xx head the caller takes only when this answers true (a ranged piece must name the range
    // asked); a refused one ends the transfer as `refused_head`.
    std::function<bool(const http::StreamHead& head)> accept_head = nullptr;
    // A body longer than this is stopped at once, as a broken body (a ranged piece that overruns).
    std::optional<std::uint64_t> at_most = std::nullopt;
    // After each written piece: the bytes written so far, the piece's length and the head's announced
    // length (0 when none); false stops the transfer (`cancelled`).
    std::function<bool(std::uint64_t written, std::uint64_t piece, std::uint64_t announced)> progress = nullptr;
};

// How one transfer ended, decided once, in this order: the first that holds is the kind.
struct FileTransfer {
    enum class Kind {
        done,           // the body arrived whole, passed the checks and is in place
        cancelled,      // the cancel flag, the halt or the progress callback stopped it
        head_timeout,   // no response head within `limits.head`
        request_error,  // no response head: the request failed (`error`)
        status,         // the head's status is not 2xx (`status`)
        refused_head,   // `accept_head` refused the head
        folder_error,   // the target's folder could not be created (`error`)
        file_error,     // the temporary file could not be created (`error`)
        write_error,    // a piece could not be written (`error`)
        stalled,        // no data, or too little, for a whole `limits.idle`
        body_timeout,   // the body took longer than `limits.body`
        body_error,     // the body broke off (`error`)
        wrong_size,     // the body's length is not the one checked for (`file`'s size is the actual)
        wrong_sha1,     // the body's SHA-1 is not the one checked for (`file`'s sha1 is the actual)
        rename_error,   // the checked file could not take the target's place (`error`)
        commit_error,   // the checked file could not be closed (`error`)
    };
    Kind kind = Kind::done;
    long status = 0;              // 0 while no head came
    std::uint64_t announced = 0;  // the head's content length; 0 when none
    // The system's or the client's text: of the kinds that name it, and of a request that ended in an
    // error whatever its kind (a cancelled one's included).
    std::string error;
    // From a successful head on. Its temporary goes with this value unless committed or kept aside.
    std::optional<files::VerifiedFile> file;

    bool ok() const { return kind == Kind::done; }
};

FileTransfer stream_to_file(const http::Client& client, FileRequest request);

// What download_single_file's client presents.
extern const char* const SINGLE_FILE_USER_AGENT;

// What a single-file download fetches, as its failures name it: a mod file of the content library
// (a mod, a modpack's file), or a plain file (a loader's library, the room tool's archive), which a
// player should not read as a mod.
enum class FileSubject { mod_file, plain_file };

// How one single-file download is checked and bounded; absent values check or bound nothing.
struct SingleFileOptions {
    // Compared without regard to letter case (a text of another length never matches).
    std::optional<std::string> sha1 = std::nullopt;
    std::optional<std::uint64_t> size = std::nullopt;
    // Bounds the whole request.
    std::optional<std::chrono::seconds> total_limit = std::nullopt;
    // Fails a transfer that moves no byte for that long.
    std::optional<std::chrono::milliseconds> no_data_limit = std::nullopt;
    // The speed floor and, for the fallback, the pause between addresses.
    InstallTimings timings = production_timings().install;
    // Stops a transfer in flight soon after it is set ("已取消").
    const std::atomic<bool>* cancel = nullptr;
    // The file the failures name.
    FileSubject subject = FileSubject::mod_file;
};

// One address into one file with its own HTTP client. The body goes to a temporary name beside the
// target and takes the target's place only after the size and SHA-1 checks, so an earlier good file
// survives a failed download. A file that fails a check is kept beside the target as
// "<name>.jar.bad" for inspection. Every body is held to the installation's speed floor: fewer than
// `timings.stall_floor` bytes a second over a whole window (`no_data_limit`, else
// `timings.file_idle`) stops it as stalled, so a server that sends a byte now and then cannot hold a
// download for ever.
Result<void> download_single_file(const std::string& url, const std::filesystem::path& target,
                                  const SingleFileOptions& options = {});

// Each address in turn with `options`, with a pause of `options.timings.fallback_pause` between
// attempts, until one succeeds; each attempt and each failure goes to the download log. The result
// is the last attempt's message.
Result<void> download_with_fallback(const std::vector<std::string>& urls, const std::filesystem::path& target,
                                    const SingleFileOptions& options, DownloadLog& log);

// The target with its extension replaced by "jar.bad" (x.jar, x.zip and x all give x.jar.bad).
std::filesystem::path bad_file_path(const std::filesystem::path& target);

}  // namespace orvel::download
