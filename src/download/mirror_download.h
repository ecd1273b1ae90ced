#pragma once
// One file of an installation fetched to a fixed place: a good copy already there is kept; otherwise
// the official address is tried first and then its mirror rewrites, two tries each (the mirror is
// slower but reachable where the official host is blocked). The body streams into a temporary file
// beside the destination while it is hashed, and is moved into place only after its checks.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_log.h"
#include "platform/endpoints.h"
#include "platform/events.h"
#include "platform/http.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::download {

// What every download of one installation shares.
struct DownloadEnv {
    const http::Client& client;
    const InstallEndpoints& endpoints;
    const InstallTimings& timings;
    std::vector<std::string> mirror_bases;  // rewritten onto in this order
    Emitter& events;
    DownloadLog& log;
    const std::atomic<bool>& cancel;        // read, never written
    // Set when the installation called this pass off for a reason of its own (another stage failed
    // while the pass ran ahead of its turn): its transfers stop as on a cancel. Null: only `cancel`.
    const std::atomic<bool>* halt = nullptr;
    // The cancel flag or the halt is set.
    bool stopped() const;
};

// A stretch of a progress bar a download's bytes move across.
struct ProgressSpan {
    std::string text;
    double start = 0;
    double end = 0;
};

struct MirrorJob {
    std::string url;                          // the official address
    std::filesystem::path destination;
    std::optional<std::string> sha1;          // 40 lower-case hex digits
    // No hash is known (a library named only by its Maven coordinate): take it from the `.sha1` file
    // the repository publishes beside the file, from the same source. When the source answers that
    // none exists (404) the file is used unverified, with a diagnostic line.
    bool sha1_from_repository = false;
    // Shown while the bytes arrive: `download-progress` events with this text, at a percentage of
    // the whole that moves from `start` to `end` with the bytes.
    std::optional<ProgressSpan> progress;
};

inline constexpr const char* CANCELLED_MESSAGE = "下载已取消";

Result<void> download_with_mirrors(const DownloadEnv& env, const MirrorJob& job);

// The destination with its last extension replaced by `tmp`.
std::filesystem::path temp_path_for(const std::filesystem::path& destination);

}  // namespace orvel::download
