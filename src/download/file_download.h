#pragma once
// One response streamed into one file. `stream_to_file` is the loop every download shares: the
// request under the installation's limits, the body counted and hashed into a `VerifiedFile` beside
// the target, and the commit under the checks; what it answers are the facts, which each caller
// words in its own messages. `download_single_file` is the single-file download built on it that
// the mods, the modpacks, the loaders' library pre-fetch and the room tool share.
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
    // After each written piece: the bytes written so far, the piece's length and the head's announced
    // length (0 when none); false stops the transfer (`FileTransfer::stopped`).
    std::function<bool(std::uint64_t written, std::uint64_t piece, std::uint64_t announced)> progress;
};

struct FileTransfer {
    enum class Setup { none, folder, file };  // what could not be created at the head

    StreamOutcome outcome;
    long status = 0;             // 0 while no head came
    std::uint64_t announced = 0;  // the head's content length; 0 when none
    Setup setup = Setup::none;
    std::string setup_error;  // the system's text for `setup`
    std::string write_error;  // the system's text of a piece that could not be written
    bool stopped = false;     // the progress callback stopped the transfer
    // From a successful head on. Its temporary goes with this value unless committed or kept aside.
    std::optional<files::VerifiedFile> file;
    // Set when the body arrived whole and the commit refused it.
    std::optional<files::CommitError> commit_error;

    bool status_ok() const { return status >= 200 && status < 300; }
};

FileTransfer stream_to_file(const http::Client& client, FileRequest request);

// What download_single_file's client presents.
extern const char* const SINGLE_FILE_USER_AGENT;

// One address into one file with its own HTTP client. The body goes to a temporary name beside the
// target and takes the target's place only after the size and SHA-1 checks, so an earlier good file
// survives a failed download. A file that fails a check is kept beside the target as
// "<name>.jar.bad" for inspection.
//
// `cancel`, when given, stops a transfer in flight soon after it is set ("已取消").
// `expected_sha1` is compared without regard to letter case (a text of another length never
// matches); `total_limit` bounds the whole request; `no_data_limit` fails a transfer that moves no
// byte for that long. Absent values check or bound nothing, but every body is held to the
// installation's speed floor: fewer than `timings.stall_floor` bytes a second over a whole window
// (`no_data_limit`, else `timings.file_idle`) stops it as stalled, so a server that sends a byte now
// and then cannot hold a download for ever.
Result<void> download_single_file(const std::string& url, const std::filesystem::path& target,
                                  const std::optional<std::string>& expected_sha1 = std::nullopt,
                                  std::optional<std::uint64_t> expected_size = std::nullopt,
                                  std::optional<std::chrono::seconds> total_limit = std::nullopt,
                                  std::optional<std::chrono::milliseconds> no_data_limit = std::nullopt,
                                  const InstallTimings& timings = production_timings().install,
                                  const std::atomic<bool>* cancel = nullptr);

// Each address in turn, held to the speed floor of `timings`, with a pause of
// `timings.fallback_pause` between attempts, until one succeeds; each attempt and each failure goes
// to the download log. The result is the last attempt's message.
Result<void> download_with_fallback(const std::vector<std::string>& urls, const std::filesystem::path& target,
                                    const std::optional<std::string>& expected_sha1,
                                    std::optional<std::uint64_t> expected_size, const InstallTimings& timings,
                                    DownloadLog& log);

// The target with its extension replaced by "jar.bad" (x.jar, x.zip and x all give x.jar.bad).
std::filesystem::path bad_file_path(const std::filesystem::path& target);

}  // namespace orvel::download
