#include "multiplayer/relay_nodes.h"

#include <algorithm>
#include <charconv>

#include "multiplayer/daemon_files.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/tcp_probe.h"
#include "platform/text.h"
#include "platform/url.h"

namespace orvel::multiplayer {

namespace {

NodeList trimmed_custom(const std::optional<NodeList>& custom) {
    NodeList out;
    if (!custom) return out;
    for (const auto& node : *custom) {
        auto trimmed = trim_space(node);
        if (!trimmed.empty()) out.emplace_back(trimmed);
    }
    return out;
}

bool reports_failure(std::string_view line) {
    for (std::string_view word : {"error", "Connection reset", "timeout"})
        if (line.find(word) != std::string_view::npos) return true;
    return false;
}

}  // namespace

NodeList terracotta_nodes(const RoomsEndpoints& endpoints, const RoomsTimings& timings) {
    http::Client client({.total_limit = timings.node_list_total});
    auto reply = client.get(endpoints.node_list + "/nodes");
    if (!reply) return {};
    // Whatever the status, a body that parses is used.
    auto doc = parse_json(reply->body);
    if (!doc || !doc->is_array()) return {};
    NodeList nodes;
    for (const auto& element : *doc) {
        if (!element.is_object()) continue;
        auto url = element.find("url");
        if (url != element.end() && url->is_string()) nodes.push_back(url->get<std::string>());
    }
    return nodes;
}

NodeList terracotta_merge_nodes(const std::optional<NodeList>& custom, const NodeList& public_nodes) {
    NodeList nodes = trimmed_custom(custom);
    nodes.insert(nodes.end(), public_nodes.begin(), public_nodes.end());
    return nodes;
}

NodeList nodes_to_probe(const std::optional<NodeList>& custom, const NodeList& public_nodes) {
    NodeList nodes = public_nodes;
    for (auto& node : trimmed_custom(custom))
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(std::move(node));
    return nodes;
}

std::optional<std::pair<std::string, std::uint16_t>> node_host_port(std::string_view target) {
    std::string_view rest;
    for (std::string_view scheme : {"tcp://", "udp://", "ws://"}) {
        if (target.starts_with(scheme)) {
            rest = target.substr(scheme.size());
            break;
        }
    }
    if (rest.empty()) return std::nullopt;
    auto colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view digits = rest.substr(colon + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::pair{std::string(rest.substr(0, colon)), port};
}

bool terracotta_log_node_failed(std::string_view node, const std::filesystem::path& home) {
    auto dirs = terracotta_log_dirs(home);
    if (dirs.empty()) return false;
    auto text = files::read_text(dirs.front().log);
    if (!text) return false;
    auto lines = split_lines(*text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find(node) != std::string_view::npos) return reports_failure(*it);
    return false;
}

NodeProbe terracotta_probe_node(const std::string& node, const RoomsTimings& timings, const std::filesystem::path& home) {
    NodeProbe probe{node, std::nullopt};
    if (url::is_web_address(node)) {
        http::Client client({.total_limit = timings.address_service});
        // Whatever the status, the body names the node's address.
        if (auto reply = client.get(node)) probe.target = std::string(trim_space(reply->body));
    }
    auto address = node_host_port(probe.target);
    if (!address) return probe;
    probe.ok = net::tcp_connect_probe(address->first, address->second, timings.node_connect).has_value() &&
               !terracotta_log_node_failed(node, home);
    return probe;
}

Json terracotta_nodes_status(const std::optional<NodeList>& custom, const RoomsEndpoints& endpoints,
                             const RoomsTimings& timings, const std::filesystem::path& home) {
    Json records = Json::array();
    for (const auto& node : nodes_to_probe(custom, terracotta_nodes(endpoints, timings))) {
        auto probe = terracotta_probe_node(node, timings, home);
        records.push_back({{"url", node},
                           {"target", probe.target},
                           {"ok", json_or_null(probe.ok)}});
    }
    return records;
}

}  // namespace orvel::multiplayer
