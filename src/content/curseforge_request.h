#pragma once
// One request to the CurseForge API with the API key, and the lookup that decides which key is sent:
// CURSEFORGE_API_KEY, then ZOD_CURSEFORGE_API_KEY (each trimmed; the process environment is read
// once, at start-up), then the stored `curseforge_api_key` (as stored, looked up again for every
// request), then the build's DEFAULT_CURSEFORGE_API_KEY. The key is never shown or logged.
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_folders.h"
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

// The key of the first CurseForge key variable that holds one, trimmed; a variable that is unset,
// blank or not UTF-8 counts as absent. Start-up asks it once of the process environment.
struct KeyVariable {
    std::string name;   // the variable it came from, for a message naming it
    std::string value;
};
std::optional<KeyVariable> curseforge_key_variable(const app_folders::EnvLookup& env);

// Where the key sent comes from, first to last.
struct CurseForgeKeys {
    const AppState& state;                 // the stored key, read (under the settings lock) per request
    std::optional<KeyVariable> variable;   // curseforge_key_variable's answer at start-up
    std::string_view build_default = DEFAULT_CURSEFORGE_API_KEY;
};

// The key to send, or none from any source. Reads the settings (under their lock, only for the
// copy) only when no variable gives one.
std::optional<std::string> curseforge_api_key(const CurseForgeKeys& keys);

// GET (no body) or POST (a JSON body) of the API root, "/v1/" and `path` (its query already
// encoded); answers the parsed body of a 2xx answer. Failures: the missing-key message (nothing is
// sent), "官方 API 请求失败: {} 含有换行符或控制字符，请在设置中重新填写" naming the key's variable or setting
// (nothing is sent), "官方 API 请求失败: {}", "官方 API HTTP {}", "官方 API 解析失败: {}".
Result<Json> curseforge_request(const CurseForgeKeys& keys, const http::Client& client, const ContentEndpoints& endpoints,
                                const std::string& path, const std::optional<Json>& body = std::nullopt);

}  // namespace orvel::content
