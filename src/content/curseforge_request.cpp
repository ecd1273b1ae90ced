#include "content/curseforge_request.h"

#include <fmt/format.h>

#include "platform/http_status.h"
#include "core/app_state.h"
#include "platform/text.h"
#include "platform/fs.h"

namespace orvel::content {

std::optional<KeyVariable> curseforge_key_variable(const app_folders::EnvLookup& env) {
    for (const char* name : {"CURSEFORGE_API_KEY", "ZOD_CURSEFORGE_API_KEY"}) {
        const auto raw = env(name);
        if (!raw || !is_valid_utf8(*raw)) continue;
        const std::string_view trimmed = trim_space(*raw);
        if (!trimmed.empty()) return KeyVariable{name, std::string(trimmed)};
    }
    return std::nullopt;
}

namespace {

struct SourcedKey {
    std::string value;
    std::string source;  // the variable or setting it came from, for a message naming it
};

std::optional<SourcedKey> sourced_key(const CurseForgeKeys& keys) {
    if (keys.variable) return SourcedKey{keys.variable->value, keys.variable->name};
    std::optional<std::string> stored = keys.state.config().curseforge_api_key;
    if (stored && !trim_space(*stored).empty()) return SourcedKey{std::move(*stored), "curseforge_api_key"};
    if (!keys.build_default.empty()) return SourcedKey{std::string(keys.build_default), "DEFAULT_CURSEFORGE_API_KEY"};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> curseforge_api_key(const CurseForgeKeys& keys) {
    auto key = sourced_key(keys);
    if (!key) return std::nullopt;
    return std::move(key->value);
}

Result<Json> curseforge_request(const CurseForgeKeys& keys, const http::Client& client, const ContentEndpoints& endpoints,
                                const std::string& path, const std::optional<Json>& body) {
    auto key = sourced_key(keys);
    if (!key)
        return fail(fmt::format("未配置 CurseForge API Key，请到 {} 申请后填入设置", endpoints.curseforge_console));
    // A key an older version stored, or one from the environment, gets the check a saved key gets: a
    // control character would go out in the header (CR and LF split it, others make the service
    // answer 400).
    if (!http::check_header_key(key->source, key->value))
        return fail(fmt::format("官方 API 请求失败: {} 含有换行符或控制字符，请在设置中重新填写", key->source));

    http::Request request;
    request.url = endpoints.curseforge_api + "/v1/" + path;
    // The client drops this header for good on a redirect to another host.
    request.headers = {{"x-api-key", key->value}};
    if (body) {
        request.method = "POST";
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = dump_compact(*body);
    }
    auto response = client.send(request);
    if (!response) return fail(fmt::format("官方 API 请求失败: {}", response.error().message));
    if (!response->ok()) return fail(fmt::format("官方 API HTTP {}", http::status_text(response->status)));
    auto parsed = parse_json(response->body);
    if (!parsed) return fail(fmt::format("官方 API 解析失败: {}", parsed.error().message));
    return std::move(*parsed);
}

}  // namespace orvel::content
