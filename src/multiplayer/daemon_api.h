#pragma once
// The launcher's side of the room daemon's local HTTP interface: one request operation that turns
// every reply into a JSON value or one message, and the room commands built on it. The daemon's replies
// are the tool's own format; only "state", "code" and "room" are read, everything else passes through.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_log.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::multiplayer {

// "http://127.0.0.1:{port}/{path}"
std::string daemon_url(std::uint32_t port, std::string_view path);

// The reply's "state" when it is a text, else empty.
std::string state_name(const Json& reply);

// GET of the path: a 2xx body as JSON (null when blank), or the message for a failed request, an
// unreadable body, a refusal in the daemon's current state (400) or another status.
Result<Json> terracotta_api(std::uint32_t port, std::string_view path, const RoomsTimings& timings);

// "player=..." then "&room=..." when a room is given, then "&public_nodes=..." per node, each value
// percent-encoded byte by byte.
std::string terracotta_query(std::string_view player, const std::optional<std::string>& room,
                             const std::vector<std::string>& nodes);

// The daemon's state. An object without a non-empty text "code" gets the tool's own "room" (a
// non-empty text) as its "code"; without either, the last room code in the log of the run serving
// this port, if that log holds one.
Result<Json> terracotta_status(std::uint32_t port, const RoomsTimings& timings, const std::filesystem::path& home);

// One GET of "state/ide" within the short reset limit: the tool leaves its room, which ends the
// network process it runs for that room. True when the tool answered (with any status) in time; a
// tool that did not is hung and has left nothing.
bool terracotta_leave_room(std::uint32_t port, const RoomsTimings& timings);

// Sends a daemon that is not idle ("waiting") back to idle first; never fails.
void terracotta_reset_if_busy(std::uint32_t port, const RoomsTimings& timings, download::DownloadLog& log);

// Open a room as its host, or join one by its code, with the relay nodes given.
Result<Json> terracotta_host(std::uint32_t port, std::string_view player, const std::vector<std::string>& nodes,
                             const RoomsTimings& timings, download::DownloadLog& log);
Result<Json> terracotta_join(std::uint32_t port, std::string_view room, std::string_view player,
                             const std::vector<std::string>& nodes, const RoomsTimings& timings,
                             download::DownloadLog& log);
// Back to idle.
Result<Json> terracotta_back(std::uint32_t port, const RoomsTimings& timings);

}  // namespace orvel::multiplayer
