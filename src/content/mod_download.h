#pragma once
// One address into one file, counted and hashed while it streams, with its own HTTP client. The body
// goes to a temporary name beside the target and takes the target's place only after the size and
// SHA-1 checks, so an earlier good file survives a failed download. A file that fails a check is
// kept beside the target as "<name>.jar.bad" for inspection.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::content {

// What download_mod_file's client presents.
extern const char* const MOD_DOWNLOAD_USER_AGENT;

// `cancel`, when given, stops a transfer in flight soon after it is set ("已取消").
// `expected_sha1` is compared without regard to letter case (a text of another length never
// matches); `total_limit` bounds the whole request; `no_data_limit` fails a transfer that moves no
// byte for that long. Absent values check or bound nothing, but every body is held to the
// installation's speed floor: fewer than `timings.stall_floor` bytes a second over a whole window
// (`no_data_limit`, else `timings.file_idle`) stops it as stalled, so a server that sends a byte now
// and then cannot hold a download for ever.
Result<void> download_mod_file(const std::string& url, const std::filesystem::path& target,
                               const std::optional<std::string>& expected_sha1 = std::nullopt,
                               std::optional<std::uint64_t> expected_size = std::nullopt,
                               std::optional<std::chrono::seconds> total_limit = std::nullopt,
                               std::optional<std::chrono::milliseconds> no_data_limit = std::nullopt,
                               const InstallTimings& timings = production_timings().install,
                               const std::atomic<bool>* cancel = nullptr);

// Each address in turn, held to the speed floor of `timings`, with a pause of
// `timings.fallback_pause` between attempts, until one succeeds; each attempt and each failure goes
// to the download log, echoed on `diagnostics`. The result is the last attempt's message.
Result<void> download_mod_with_fallback(const std::vector<std::string>& urls, const std::filesystem::path& target,
                                        const std::optional<std::string>& expected_sha1 = std::nullopt,
                                        std::optional<std::uint64_t> expected_size = std::nullopt,
                                        const InstallTimings& timings = production_timings().install,
                                        Diagnostics& diagnostics = standard_error());

// The target with its extension replaced by "jar.bad" (x.jar, x.zip and x all give x.jar.bad).
std::filesystem::path bad_file_path(const std::filesystem::path& target);

}  // namespace orvel::content
