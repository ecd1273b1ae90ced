#include "updater/update_check.h"

#include <fstream>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/http.h"
#include "platform/http_status.h"
#include "platform/text.h"
#include "platform/url.h"
#include "platform/version_order.h"
#include "updater/apply_record.h"

namespace orvel::updater {

namespace {


std::string service_address(const UpdateEndpoints& endpoints) {
    std::string base = endpoints.service;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/api.php?action=version";
}

UpdatePackage package_from(std::string url, const Json* sha256, const Json& holder, const char* size_key) {
    return UpdatePackage{std::move(url), clean_hash(sha256), whole_member(holder, size_key).value_or(0)};
}

Json package_json(const UpdatePackage& package) {
    Json out = Json::object();
    out["url"] = package.url;
    out["sha256"] = json_or_null(package.sha256);
    out["size"] = package.size;
    return out;
}

Json capability_json(const UpdateCapability& capability) {
    Json out = Json::object();
    out["supported"] = capability.supported;
    out["reason"] = json_or_null(capability.reason);
    out["installPath"] = json_or_null(capability.install_path);
    return out;
}

Json failed_apply_json(const ApplyRecord& record) {
    Json out = Json::object();
    out["version"] = record.version;
    out["error"] = json_or_null(record.failure);
    return out;
}

}  // namespace

const PlatformKeys& platform_keys() {
#if defined(__aarch64__)
    static const PlatformKeys keys{"linux-aarch64", "linux_arm64", "linux_download"};
#else
    static const PlatformKeys keys{"linux-x86_64", "linux_x86_64", "linux_download"};
#endif
    return keys;
}

AddressPolicy AddressPolicy::for_service(const UpdateEndpoints& endpoints) {
    return AddressPolicy{url::is_loopback_http(endpoints.service)};
}

int compare_launcher_versions(std::string_view a, std::string_view b) {
    return versions::compare_numbers(versions::digit_runs(a), versions::digit_runs(b),
                                     versions::WhereOneEnds::missing_counts_zero);
}

std::optional<std::string> clean_url(const Json* value, AddressPolicy policy) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string address(trim_space(value->get_ref<const std::string&>()));
    // Stricter than url::is_https on purpose: the package's address is taken only as the service
    // publishes it, scheme in lower case.
    if (address.starts_with("https://") && url::is_https(address)) return address;
    if (policy.loopback_http && url::is_loopback_http(address)) return address;
    return std::nullopt;
}

std::optional<std::string> clean_hash(const Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string hash = ascii_lower(trim_space(value->get_ref<const std::string&>()));
    if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return hash;
}

std::optional<UpdatePackage> pick_package(const Json& version, AddressPolicy policy) {
    const PlatformKeys& keys = platform_keys();
    if (const Json* update = member(version, "update")) {
        if (const Json* nested = member(*update, keys.nested); nested != nullptr && nested->is_object()) {
            if (auto url = clean_url(member(*nested, "url"), policy))
                return package_from(std::move(*url), member(*nested, "sha256"), *nested, "size");
        }
    }
    const std::string flat = keys.flat;
    auto url = clean_url(member(version, (flat + "_zip").c_str()), policy);
    if (!url) return std::nullopt;
    return package_from(std::move(*url), member(version, (flat + "_zip_sha256").c_str()), version,
                        (flat + "_zip_size").c_str());
}

UpdateCapability detect_capability(const UpdateSite& site) {
    auto target = site.resolve_target();
    if (!target) return UpdateCapability{false, target.error().message, std::nullopt};
    return UpdateCapability{true, std::nullopt, target->string()};
}

std::optional<std::string> take_last_error(const std::filesystem::path& log) {
    auto text = files::read_text(log);
    if (!text) return std::nullopt;
    { std::ofstream emptied(log, std::ios::binary | std::ios::trunc); }  // a failure to empty it is ignored
    const auto lines = split_lines(*text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string_view line = *it;
        const auto at = line.find("FAIL");
        if (at == std::string_view::npos) continue;
        // The player reads what failed, not the log's time stamp and marker.
        std::string_view what = line.substr(at + 4);
        if (!what.empty() && what.front() == ':') what.remove_prefix(1);
        what = trim_space(what);
        return std::string(what.empty() ? trim_space(line) : what);
    }
    return std::nullopt;
}

Json check_result(const Json& answer, const UpdateSite& site, AddressPolicy policy) {
    static const Json EMPTY = Json::object();
    const Json* found = member(answer, "version");
    const Json& version = found != nullptr && found->is_object() ? *found : EMPTY;

    const std::string latest = optional_text(version, "latest").value_or("");
    const std::string channel = optional_text(version, "channel").value_or("");
    const auto beta_download = optional_text(version, "beta_download");
    const auto stable_download = optional_text(version, "stable_download");
    const auto win_download = optional_text(version, "win_download", EmptyText::as_none);
    const auto mac_download = optional_text(version, "mac_download", EmptyText::as_none);

    const bool has_update = !latest.empty() && compare_launcher_versions(latest, CURRENT_VERSION) > 0;

    // This machine's own download page first, then the channel's, then either channel's.
    std::optional<std::string> download_url;
    for (const auto& candidate : {optional_text(version, platform_keys().download_page, EmptyText::as_none),
                                  channel == "stable" ? stable_download : beta_download, beta_download, stable_download}) {
        if (candidate && !candidate->empty()) {
            download_url = candidate;
            break;
        }
    }

    const auto package = pick_package(version, policy);
    const UpdateCapability capability = detect_capability(site);
    const auto last_error = take_last_error(site.helper_log_path());
    const auto failed_apply = failed_apply_of(site, latest, last_error);

    Json out = Json::object();
    out["hasUpdate"] = has_update;
    out["current"] = CURRENT_VERSION;
    out["latest"] = latest;
    out["channel"] = channel;
    out["beta"] = json_or_null(optional_text(version, "beta"));
    out["stable"] = json_or_null(optional_text(version, "stable"));
    out["betaDownload"] = json_or_null(beta_download);
    out["stableDownload"] = json_or_null(stable_download);
    out["winDownload"] = json_or_null(win_download);
    out["macDownload"] = json_or_null(mac_download);
    out["downloadUrl"] = json_or_null(download_url);
    out["updatePackage"] = package ? package_json(*package) : Json(nullptr);
    out["capability"] = capability_json(capability);
    out["lastApplyError"] = json_or_null(last_error);
    out["failedApply"] = failed_apply ? failed_apply_json(*failed_apply) : Json(nullptr);
    return out;
}

Result<http::Response> get_in_this_process(const http::ClientOptions& options, const std::string& url) {
    return http::Client(options).get(url);
}

Result<Json> check_for_updates(const UpdateSite& site, const UpdateEndpoints& endpoints, const UpdateTimings& timings,
                               const ServiceGet& get) {
    // A client of its own for every check: nothing of an earlier check's connection is reused.
    const http::ClientOptions options{.user_agent = "Orvel-Launcher/1.0", .total_limit = timings.check_total,
                                      .share_connections = false};
    auto response = get(options, service_address(endpoints));
    if (!response) return fail(fmt::format("检查更新请求失败: {}", response.error().message));
    if (!response->ok()) return fail(fmt::format("检查更新失败: HTTP {}", http::status_text(response->status)));
    auto answer = parse_json(response->body);
    if (!answer) return fail(fmt::format("解析更新信息失败: {}", answer.error().message));
    return check_result(*answer, site, AddressPolicy::for_service(endpoints));
}

}  // namespace orvel::updater
