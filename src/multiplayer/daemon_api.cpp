/*
 * Drives the daemon through HTTP requests to a port on this machine, where the path names the
 * state wanted. terracotta_api turns an answer into JSON or an error text, and all operations but
 * terracotta_leave_room go through it. Hosting and joining first reset a daemon that is not
 * waiting, then send the new state with the query built by terracotta_query. terracotta_status
 * also fills in the room code the page expects.
 */
#include "multiplayer/daemon_api.h"

#include <fmt/format.h>

#include "download/download_log.h"
#include "core/utilities.h"
#include "multiplayer/daemon_files.h"
#include "platform/http.h"
#include "platform/http_status.h"
#include "platform/text.h"

namespace orvel::multiplayer {

// `path` comes without a leading slash and may already carry a query, whose values must be encoded
// by then.
std::string daemon_url(std::uint32_t port, std::string_view path) { return fmt::format("http://127.0.0.1:{}/{}", port, path); }

std::string state_name(const Json& reply) { return text_or_empty(reply, "state"); }

Result<Json> terracotta_api(std::uint32_t port, std::string_view path, const RoomsTimings& timings) {
    // The system proxy is left out because a proxy would resolve the loopback address to itself,
    // not to this machine.
    http::Client client({.total_limit = timings.api_total, .use_system_proxy = false});
    // A reply whose head arrived but whose body was cut off part-way is told apart from a request that
    // never got an answer.
    auto answer = client.send_keeping_status(http::Request{.url = daemon_url(port, path)});
    if (!answer) return fail(fmt::format("陶瓦联机请求失败: {}", answer.error().message));
    if (answer->ok()) {
        // A cut-off body is an error even under a good status; parsing the part that arrived would
        // hide the real cause.
        if (answer->body_failure) return fail(fmt::format("读取响应失败: {}", *answer->body_failure));
        // An empty body counts as success and becomes null, so callers cannot take the reply for
        // an object.
        if (trim_space(answer->body).empty()) return Json(nullptr);
        auto doc = parse_json(answer->body);
        if (!doc) return fail(fmt::format("解析响应失败: {}", doc.error().message));
        return std::move(*doc);
    }
    // The daemon refuses a request its current state does not allow; what it says does not matter.
    if (answer->status == 400) {
        // A prefix test, because the path of a join goes on with "?player=" and the rest of the
        // query.
        if (path.starts_with("state/guesting")) return fail("房间码无效或当前状态无法加入（需先断开/退出当前房间）");
        return fail("操作失败：当前状态不允许该操作（需先回到待机状态）");
    }
    return fail(fmt::format("陶瓦联机 API HTTP {}", http::status_text(answer->status)));
}

std::string terracotta_query(std::string_view player, const std::optional<std::string>& room,
                             const std::vector<std::string>& nodes) {
    // The player always comes first, so what follows can start with "&". Player "A B" with the one
    // node "x" and no room gives player=A%20B&public_nodes=x.
    std::string query = "player=" + url_encode(player);
    if (room) query += "&room=" + url_encode(*room);
    // The key is repeated for each node, in list order; an empty list adds nothing.
    for (const auto& node : nodes) query += "&public_nodes=" + url_encode(node);
    return query;
}

Result<Json> terracotta_status(std::uint32_t port, const RoomsTimings& timings, const std::filesystem::path& home) {
    ORVEL_TRY(reply, terracotta_api(port, "state", timings));
    // Null or any other non-object cannot take a "code" member and is handed on as it came.
    if (!reply.is_object()) return reply;
    // A code the daemon gives itself wins over both fallbacks below.
    if (text_member(reply, "code", EmptyText::as_none) != nullptr) return reply;
    // The tool names the room as "room" while it hosts or joins one; the page reads "code".
    if (const auto* room = text_member(reply, "room", EmptyText::as_none)) {
        std::string code = *room;  // copied first: adding a member may move the others
        reply["code"] = std::move(code);
        return reply;
    }
    // When nothing is found the reply goes out without a code; that is not a failure of the status
    // request.
    if (auto found = terracotta_room_code_of_port(port, home)) reply["code"] = *found;
    return reply;
}

bool terracotta_leave_room(std::uint32_t port, const RoomsTimings& timings) {
    // Uses its own client because the time limit is reuse_reset here, not the api_total of the
    // other requests.
    http::Client client({.total_limit = timings.reuse_reset, .use_system_proxy = false});
    // Only whether the request succeeded is told; the content of the answer is dropped.
    return client.get(daemon_url(port, "state/ide")).has_value();
}

void terracotta_reset_if_busy(std::uint32_t port, const RoomsTimings& timings, download::DownloadLog& log) {
    auto reply = terracotta_api(port, "state", timings);
    // No error is raised here: the caller's own request follows and reports a daemon that does not
    // answer.
    if (!reply) return;
    std::string state = state_name(*reply);
    // A daemon already waiting is left alone, which saves a request and a log line.
    if (state == "waiting") return;
    log.note(fmt::format("陶瓦状态为 {}，先重置到 waiting", state));
    (void)terracotta_api(port, "state/ide", timings);
}

Result<Json> terracotta_host(std::uint32_t port, std::string_view player, const std::vector<std::string>& nodes,
                             const RoomsTimings& timings, download::DownloadLog& log) {
    // Has to come before the request below, since the daemon refuses a state change that its
    // current state does not allow.
    terracotta_reset_if_busy(port, timings, log);
    return terracotta_api(port, "state/scanning?" + terracotta_query(player, std::nullopt, nodes), timings);
}

Result<Json> terracotta_join(std::uint32_t port, std::string_view room, std::string_view player,
                             const std::vector<std::string>& nodes, const RoomsTimings& timings,
                             download::DownloadLog& log) {
    // Same preparation as for hosting: a daemon still in another room would otherwise answer with
    // status 400.
    terracotta_reset_if_busy(port, timings, log);
    return terracotta_api(port, "state/guesting?" + terracotta_query(player, std::string(room), nodes), timings);
}

Result<Json> terracotta_back(std::uint32_t port, const RoomsTimings& timings) {
    // The same request as the reset before hosting or joining, but here its error reaches the
    // caller.
    return terracotta_api(port, "state/ide", timings);
}

}  // namespace orvel::multiplayer
