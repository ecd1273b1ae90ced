#pragma once
// Streaming requests with the time limits the installation needs on top of the client's own: until
// the response head, between body pieces or below a speed floor (a stalled transfer), and for a whole
// body. A watchdog timer stops the transfer when a limit passes and says which one it was.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/http.h"
#include "platform/result.h"

namespace orvel::download {

struct FetchLimits {
    std::chrono::milliseconds head{0};  // from sending until the response head; 0 = none
    std::chrono::milliseconds idle{0};  // no body data for this long; 0 = none
    std::chrono::milliseconds body{0};  // from the head until the body's end; 0 = none
    // The installation's cancel flag: a transfer in flight stops soon after it is set, instead of
    // only at the next body piece.
    const std::atomic<bool>* cancel = nullptr;
    // Bytes a second: a body slower than this over a whole `idle` stops as a stall does. 0 = none.
    std::uint64_t floor = 0;
    // A second flag that stops the transfer as `cancel` does (a pass the installation called off).
    const std::atomic<bool>* halt = nullptr;
};

enum class FetchStop { none, head_timeout, idle_timeout, body_timeout, cancelled };

struct StreamOutcome {
    Result<http::StreamHead> result;  // the client's outcome (an error when a sink or a limit stopped it)
    FetchStop stop = FetchStop::none;
    bool head_seen = false;
};

StreamOutcome guarded_stream(const http::Client& client, http::Request request, const FetchLimits& limits,
                             const http::HeadSink& on_head, const http::ChunkSink& on_chunk);

// A small body fetched whole (documents, indexes, checksums).
struct BodyFetch {
    enum class Kind { ok, request_error, head_timeout, status, body_timeout, body_error } kind = Kind::ok;
    long status = 0;
    std::string error;  // the client's text for request_error and body_error
    std::string body;
};

BodyFetch fetch_body(const http::Client& client, const std::string& url, const FetchLimits& limits,
                     std::optional<std::chrono::milliseconds> total_limit = std::nullopt);

}  // namespace orvel::download
