#include "updater/prepare.h"

#include <filesystem>

#include <fmt/format.h>

#include "download/chunked_download.h"
#include "core/utilities.h"
#include "platform/text.h"
#include "updater/apply_plan.h"
#include "updater/package.h"
#include "updater/update_check.h"

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

Json prepared_json(const std::string& version, const fs::path& staged, const fs::path& target) {
    Json out = Json::object();
    out["version"] = version;
    out["staged"] = staged.string();
    out["stagedBytes"] = dir_size(staged);
    out["target"] = target.string();
    return out;
}

void send_stage(Emitter& events, const char* stage, const char* message) {
    Json payload = Json::object();
    payload["stage"] = stage;
    payload["message"] = message;
    events.emit("self-update-stage", payload);
}

}  // namespace

Result<Json> prepare_update(const UpdateSite& site, const PrepareRequest& request, Emitter& events, Diagnostics& log,
                            const Timings& timings, const UpdateEndpoints& endpoints) {
    ORVEL_TRY(target, site.resolve_target());
    const std::string version = safe_version(request.version);
    if (version.empty()) return fail("版本号为空，无法准备更新");
    const fs::path workdir = site.workdir_for(version);

    if (auto plan = ApplyPlan::load_for(site, version)) return prepared_json(version, plan->staged, plan->target);

    // Nothing unverifiable is ever staged, and nothing is deleted or fetched for such a request.
    const std::string expected = request.sha256 ? ascii_lower(trim_space(*request.sha256)) : std::string();
    if (expected.empty()) return fail("更新包没有提供 SHA-256 校验值，无法验证其完整性，已拒绝安装");
    const Json address(request.url);
    auto url = clean_url(&address, AddressPolicy::for_service(endpoints));
    if (!url) return fail(fmt::format("更新包地址无效（只接受 https 地址）: {}", request.url));

    clear_workspace(site);
    std::error_code ec;
    fs::create_directories(workdir, ec);
    if (ec) return fail(fmt::format("创建更新目录失败: {}", ec.message()));
    auto abandon = [&workdir](std::string message) {
        std::error_code ignored;
        fs::remove_all(workdir, ignored);
        return fail(std::move(message));
    };

    const fs::path package = workdir / "package.zip";
    auto downloaded = download::download_file(events, log, timings.install, *url, package.string());
    if (!downloaded) return abandon(fmt::format("下载失败: {}", downloaded.error().message));
    if (!fs::is_regular_file(package, ec) || fs::file_size(package, ec) == 0 || ec)
        return abandon("下载到的文件是空的");

    send_stage(events, "verifying", "正在校验文件完整性...");
    auto digest = sha256_file(package);
    if (!digest) return abandon(digest.error().message);
    if (*digest != expected) return abandon("文件校验失败（可能与服务端描述不一致），已删除，请重试");

    send_stage(events, "extracting", "正在解压...");
    auto staged = extract_package(package, workdir / "stage", log);
    if (!staged) return abandon(staged.error().message);

    const ApplyPlan plan{version, target, *staged, workdir, now_secs()};
    if (auto saved = plan.save(workdir); !saved) return abandon(saved.error().message);
    return prepared_json(version, *staged, target);
}

}  // namespace orvel::updater
