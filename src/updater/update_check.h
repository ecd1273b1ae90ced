#pragma once
// The update check: asks the maker's update service for the newest version, decides whether it is
// newer than this launcher, picks the package for this machine, tells whether this installation can
// replace itself, and hands over once the failure line the last helper run left behind, while the
// record of a failed apply goes on saying that this version did not install.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"
#include "updater/current_version.h"
#include "updater/workspace.h"

namespace orvel::updater {

// This machine's names in the service's answer: the nested package key under `update`, the word the
// flat package keys start with, and the key of its download page.
struct PlatformKeys {
    const char* nested;
    const char* flat;
    const char* download_page;
};
const PlatformKeys& platform_keys();

struct UpdatePackage {
    std::string url;
    std::optional<std::string> sha256;
    std::uint64_t size = 0;
};

struct UpdateCapability {
    bool supported = false;
    std::optional<std::string> reason;
    std::optional<std::string> install_path;
};

// Whether package addresses may be loopback http: only when the update service itself is on loopback
// http, which only an end-to-end test's endpoint override sets up.
struct AddressPolicy {
    bool loopback_http = false;
    static AddressPolicy for_service(const UpdateEndpoints& endpoints);
};

// Orders the launcher's own version texts by every run of digits they hold ("v1.0 beta 3" reads 1, 0,
// 3), a missing position counting 0: <0, 0 or >0.
int compare_launcher_versions(std::string_view a, std::string_view b);

// The trimmed address when it is a text of at least 8 bytes starting with "https://" (lower case), or
// a loopback http address where the policy allows one; otherwise none.
std::optional<std::string> clean_url(const Json* value, AddressPolicy policy = {});
// The trimmed, lower-cased text when it is 64 hexadecimal digits; otherwise none.
std::optional<std::string> clean_hash(const Json* value);
// The package for this machine from the object under `version`: the nested form first, the flat keys
// when that yields no address; none without an address.
std::optional<UpdatePackage> pick_package(const Json& version, AddressPolicy policy = {});

UpdateCapability detect_capability(const UpdateSite& site);

// What the last line of the helper log that contains "FAIL" says failed: the text after its "FAIL:",
// trimmed ("写入新版本失败，已回滚"), or the whole trimmed line when nothing follows the marker; the log
// is emptied once read. None when it cannot be read (it is then left alone) or holds no such line.
std::optional<std::string> take_last_error(const std::filesystem::path& log);

// The UpdateCheckResult record, keys in their fixed order, for a parsed service answer. After
// `lastApplyError`, which hands the helper's failure line over once, `failedApply` says for as long as
// it holds that the apply of `latest` failed ({version, error}, else null): the page then does not
// apply that version again on its own.
Json check_result(const Json& answer, const UpdateSite& site, AddressPolicy policy);

// How the check's one request is made: in this process, or (the launcher's command) in a child process
// of its own, so that a window at rest keeps no TLS stack loaded for it.
using ServiceGet = std::function<Result<http::Response>(const http::ClientOptions&, const std::string& url)>;
Result<http::Response> get_in_this_process(const http::ClientOptions& options, const std::string& url);

// The whole check against the service: "检查更新请求失败: {}", "检查更新失败: HTTP {}" and
// "解析更新信息失败: {}" end it before the capability and the helper log are looked at.
Result<Json> check_for_updates(const UpdateSite& site, const UpdateEndpoints& endpoints, const UpdateTimings& timings,
                               const ServiceGet& get = get_in_this_process);

}  // namespace orvel::updater
