#include "assistant/model_list.h"

#include <optional>

#include <fmt/format.h>

#include "assistant/chat.h"
#include "assistant/stream_request.h"
#include "assistant/text.h"
#include "platform/http_status.h"
#include "platform/json.h"

namespace orvel::assistant {

std::string models_address(const ModelListRequest& request) {
    std::string_view base = without_trailing_slashes(request.base_url);
    if (!is_anthropic(request.provider, base)) return std::string(base) + "/models";
    // One "/v1" only: the chat's own address drops every one.
    if (base.ends_with("/v1")) base.remove_suffix(3);
    return std::string(base) + "/v1/models";
}

Result<std::vector<std::string>> list_ai_models(const ModelListRequest& request, std::chrono::milliseconds limit) {
    // The form's key, saved or not, goes into a header as typed.
    if (auto refused = http::check_header_key("ai_api_key", request.api_key); !refused)
        return fail(fmt::format("请求模型列表失败: {}", refused.error().message));
    const bool anthropic = is_anthropic(request.provider, without_trailing_slashes(request.base_url));
    http::Headers headers;
    if (anthropic) {
        headers = {{"x-api-key", request.api_key}, {"anthropic-version", "2023-06-01"}};
    } else {
        headers = {{"Authorization", "Bearer " + request.api_key}};
    }
    // The key goes to the address typed and nowhere else: no redirect is followed.
    const http::Client client = chat_client(limit);
    // A refusal whose body is cut off or stalls is still the refusal, with an empty text.
    auto answer = client.send_keeping_status(
        http::Request{.method = "GET", .url = models_address(request), .headers = headers});
    const bool refused = answer && !answer->ok();
    if (!answer || (!refused && answer->body_failure)) {
        const char* what = anthropic ? "请求模型列表失败: {}" : "请求模型列表失败（请检查 API 地址与网络）: {}";
        const std::string& cause = answer ? *answer->body_failure : answer.error().message;
        return fail(hide_secret(fmt::format(fmt::runtime(what), cause), request.api_key));
    }
    if (refused)
        return fail(fmt::format("获取模型列表失败（HTTP {}）: {}", http::status_text(answer->status),
                                truncate_str(hide_secret(answer->body, request.api_key), 300)));
    auto reply = parse_json(answer->body);
    if (!reply) return fail(fmt::format("解析模型列表失败: {}", reply.error().message));
    std::vector<std::string> models;
    if (reply->is_object())
        if (auto data = reply->find("data"); data != reply->end() && data->is_array())
            for (const auto& model : *data)
                if (model.is_object() && model.contains("id") && model.at("id").is_string())
                    models.push_back(model.at("id").get<std::string>());
    return models;
}

}  // namespace orvel::assistant
