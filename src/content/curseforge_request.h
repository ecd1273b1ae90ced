#pragma once
// One request to the CurseForge API with the API key, and the lookup that decides which key is sent:
// CURSEFORGE_API_KEY, then ZOD_CURSEFORGE_API_KEY (each trimmed), then the stored
// `curseforge_api_key` (as stored), then the build's DEFAULT_CURSEFORGE_API_KEY. The key is looked
// up again for every request and never shown or logged.
#include <optional>
#include <string>

#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel {
class AppState;
}

namespace orvel::content {

// The build's default key: empty unless whoever builds the program supplies one
// (cmake -DDEFAULT_CURSEFORGE_API_KEY=... or that variable in the configuring environment).
extern const char* const DEFAULT_CURSEFORGE_API_KEY;

// The key to send, or none from any source. Reads the settings (under their lock, only for the
// copy) only when neither variable gives one. `build_default` stands for the build setting in tests.
std::optional<std::string> curseforge_api_key(const AppState& state,
                                              std::string_view build_default = DEFAULT_CURSEFORGE_API_KEY);

// GET (no body) or POST (a JSON body) of the API root, "/v1/" and `path` (its query already
// encoded); answers the parsed body of a 2xx answer. Failures: the missing-key message (nothing is
// sent), "官方 API 请求失败: {} 含有换行符或控制字符，请在设置中重新填写" naming the key's variable or setting
// (nothing is sent), "官方 API 请求失败: {}", "官方 API HTTP {}", "官方 API 解析失败: {}".
Result<Json> curseforge_request(const AppState& state, const http::Client& client, const ContentEndpoints& endpoints,
                                const std::string& path, const std::optional<Json>& body = std::nullopt,
                                std::string_view build_default = DEFAULT_CURSEFORGE_API_KEY);

}  // namespace orvel::content
