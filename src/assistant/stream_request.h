#pragma once
// One streamed request to a chat service, shared by both wire protocols: the POST, the status check,
// the per-chunk silence limit, and the body handed over line by line as it arrives.
#include <chrono>
#include <string>

#include "assistant/sse_lines.h"
#include "platform/http.h"
#include "platform/result.h"

namespace orvel::assistant {

struct StreamRequest {
    std::string url;
    http::Headers headers;  // the key's header among them
    std::string body;       // JSON text
    std::string secret;     // the key, hidden in every text a message takes from the service
};

// Sends the request and hands each line of a 2xx answer to `on_line` the moment it is complete;
// `on_line` returning false means the answer is complete, and nothing more is read. Messages:
// "请求 AI 服务失败（请检查网络与 API 地址）: {}" (not sent, or no head in time),
// "AI 服务返回错误（HTTP {}）: {}" (status and body cut to 300 characters),
// "AI 响应超时（长时间无输出）" (no chunk for `chunk_wait`), "读取 AI 响应失败: {}".
Result<void> stream_answer(const http::Client& client, const StreamRequest& request,
                           std::chrono::milliseconds chunk_wait, const SseLines::LineSink& on_line);

// What the streaming client of a chat call is: `total` for each whole request, no user agent of its
// own, and no redirect followed, so the key in its headers never reaches another host.
http::Client chat_client(std::chrono::milliseconds total);

}  // namespace orvel::assistant
