#pragma once
// Relay nodes: the tool's public list, the player's own nodes merged in, and which nodes answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/endpoints.h"
#include "platform/json.h"
#include "platform/timings.h"

namespace orvel::multiplayer {

using NodeList = std::vector<std::string>;

// The "url" texts of the public list's elements, in order (duplicates kept); empty on any failure.
NodeList terracotta_nodes(const RoomsEndpoints& endpoints, const RoomsTimings& timings);

// What host and join hand to the daemon: the custom nodes, trimmed and without blank ones, then the
// public nodes; nothing is deduplicated.
NodeList terracotta_merge_nodes(const std::optional<NodeList>& custom, const NodeList& public_nodes);

// What the status check probes: the public nodes, then each trimmed custom node not already listed.
NodeList nodes_to_probe(const std::optional<NodeList>& custom, const NodeList& public_nodes);

// Host and port of a target "tcp://", "udp://" or "ws://" followed by host:port (split at the last
// colon; the port 0 to 65535 with an optional "+"); none for anything else.
std::optional<std::pair<std::string, std::uint16_t>> node_host_port(std::string_view target);

// Whether the line of the newest daemon log that last names the node reports it failing.
bool terracotta_log_node_failed(std::string_view node, const std::filesystem::path& home);

struct NodeProbe {
    std::string target;       // the address probed: an address service's answer, else the node itself
    std::optional<bool> ok;   // none: no host and port in the target
};
NodeProbe terracotta_probe_node(const std::string& node, const RoomsTimings& timings, const std::filesystem::path& home);

// One {"url", "target", "ok"} record per node of nodes_to_probe, probed one after another.
Json terracotta_nodes_status(const std::optional<NodeList>& custom, const RoomsEndpoints& endpoints,
                             const RoomsTimings& timings, const std::filesystem::path& home);

}  // namespace orvel::multiplayer
