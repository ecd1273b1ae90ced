#include "assistant/stream_request.h"

#include <fmt/format.h>

#include "assistant/silence_watchdog.h"
#include "assistant/text.h"
#include "platform/http_status.h"

namespace orvel::assistant {

namespace {

// Enough of an error body for the 300 characters shown; a service that sends more is not read on.
constexpr std::size_t ERROR_BODY_LIMIT = 64 * 1024;

}  // namespace

http::Client chat_client(std::chrono::milliseconds total) {
    return http::Client({.user_agent = "",
                         .connect_limit = total,
                         .total_limit = total,
                         .follow_redirects = false});
}

Result<void> stream_answer(const http::Client& client, const StreamRequest& request,
                           std::chrono::milliseconds chunk_wait, const SseLines::LineSink& on_line) {
    SilenceWatchdog watchdog(chunk_wait);
    http::Request post{.method = "POST", .url = request.url, .headers = request.headers, .body = request.body};
    post.cancel = watchdog.flag();

    bool head_seen = false;
    long status = 0;
    bool done = false;
    std::string error_body;
    SseLines lines;

    auto on_head = [&](const http::StreamHead& head) {
        head_seen = true;
        status = head.status;
        watchdog.arm();
        return true;
    };
    auto on_chunk = [&](std::string_view chunk) {
        watchdog.touch();
        if (status < 200 || status > 299) {
            error_body.append(chunk.substr(0, ERROR_BODY_LIMIT - std::min(ERROR_BODY_LIMIT, error_body.size())));
            return error_body.size() < ERROR_BODY_LIMIT;
        }
        if (!lines.feed(chunk, on_line)) {
            done = true;
            return false;
        }
        return true;
    };
    auto outcome = client.stream(post, on_head, on_chunk);

    if (!head_seen) {
        const std::string cause = outcome ? std::string("没有收到响应") : outcome.error().message;
        return fail(hide_secret(fmt::format("请求 AI 服务失败（请检查网络与 API 地址）: {}", cause), request.secret));
    }
    if (status < 200 || status > 299) {
        // A body that could not be read whole counts as empty.
        const bool body_read = outcome || error_body.size() >= ERROR_BODY_LIMIT;
        std::string body = body_read ? truncate_str(hide_secret(error_body, request.secret), 300) : std::string();
        return fail(fmt::format("AI 服务返回错误（HTTP {}）: {}", http::status_text(status), body));
    }
    if (done || outcome) return {};
    if (watchdog.fired()) return fail("AI 响应超时（长时间无输出）");
    return fail(hide_secret(fmt::format("读取 AI 响应失败: {}", outcome.error().message), request.secret));
}

}  // namespace orvel::assistant
