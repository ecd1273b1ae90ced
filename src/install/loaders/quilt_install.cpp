/*
 * Installs Quilt in one pass: both version names are checked, the launch profile is fetched and
 * parsed, its libraries are downloaded, and a reduced copy of it is handed to the Fabric routine
 * that edits the version document. Each step returns its error at once, so the document is edited
 * only after the profile has been accepted and the library download has succeeded. Progress stages
 * are emitted just before the work they announce.
 */
#include "install/loaders/quilt_install.h"

#include <fmt/format.h>

#include "download/guarded_fetch.h"
#include "install/loaders/fabric_install.h"
#include "install/loaders/fabric_version_json.h"
#include "platform/fs.h"
#include "platform/http_status.h"
#include "platform/safe_path.h"

namespace orvel::install {

namespace {

// The profile from Quilt's metadata service; no mirror serves it.
Result<Json> fetch_quilt_profile(const LoaderJob& job) {
    const download::DownloadEnv& env = job.run.downloads;
    const auto& t = env.timings;
    // The game version comes before the loader's: 1.20.1 with loader 0.21.0 ends in
    // /v3/versions/loader/1.20.1/0.21.0/profile/json.
    const std::string url = fmt::format("{}/v3/versions/loader/{}/{}/profile/json", env.endpoints.quilt_meta, job.version,
                                        job.loader_version);
    if (is_cancelled(job.run)) return fail(download::CANCELLED_MESSAGE);
    env.log.say(fmt::format("尝试获取 Quilt 元数据: {}\n", url));
    auto fetched = download::fetch_body(env.client, url, {t.metadata_head, 0ms, t.metadata_body, &env.cancel}, t.metadata_total);
    // Looked at before the outcome, so that a cancel during the request is told as a cancel and
    // not as a failed fetch.
    if (is_cancelled(job.run)) return fail(download::CANCELLED_MESSAGE);
    using K = download::BodyFetch::Kind;
    if (fetched.kind == K::status)
        return fail(fmt::format("获取 Quilt 元数据失败: HTTP {}", http::status_text(fetched.status)));
    if (fetched.kind != K::ok)
        return fail(fmt::format("获取 Quilt 元数据失败: {}", fetched.error.empty() ? "请求超时" : fetched.error));
    auto profile = parse_json(fetched.body);
    if (!profile) return fail(fmt::format("解析 Quilt 元数据失败: {}", profile.error().message));
    // Valid JSON may still be a list or a bare value, and the caller looks up members by name.
    if (!profile->is_object()) return fail("解析 Quilt 元数据失败: 不是 JSON 对象");
    env.log.say(fmt::format("获取 Quilt 元数据成功: {}\n", url));
    return std::move(*profile);
}

// A profile without the loader among its libraries would install a version that loads no mod.
bool names_quilt_loader(const std::vector<Json>& libraries) {
    // rfind from position 0 matches only a prefix, and its closing colon keeps out longer artifact
    // names such as quilt-loader-extra. Entries without a text name are passed over.
    for (const auto& entry : libraries)
        if (const std::string* name = text_member(entry, "name"))
            if (name->rfind("org.quiltmc:quilt-loader:", 0) == 0) return true;
    return false;
}

}  // namespace

Result<void> install_quilt_loader(const LoaderJob& job) {
    Emitter& events = job.run.downloads.events;
    if (is_cancelled(job.run)) return fail(download::CANCELLED_MESSAGE);
    // Both versions go into the profile's address unescaped.
    if (!files::is_plain_name(job.loader_version)) return fail(fmt::format("无效的加载器版本: {}", job.loader_version));
    if (!files::is_plain_name(job.version)) return fail(fmt::format("未找到版本: {}", job.version));
    emit_progress(events, stages::QUILT_PROFILE);
    ORVEL_TRY(profile, fetch_quilt_profile(job));
    emit_progress(events, stages::QUILT_LIBRARIES);

    // A profile without a libraries array leaves this empty, and the check below then refuses it.
    std::vector<Json> libraries;
    if (const Json* list = array_member(profile, "libraries"))
        for (const auto& entry : *list) libraries.push_back(entry);
    if (!names_quilt_loader(libraries)) return fail("Quilt 元数据缺少 quilt-loader 依赖库");

    // A copy, so that dropping the mirrors here leaves the job's own settings as they were.
    download::DownloadEnv env = job.run.downloads;
    env.mirror_bases = {};  // the community mirror carries no Quilt repository
    const LoaderLibraries family{"Quilt", stages::QUILT_LIBRARY_COUNT,
                                 [&](const Json& entry) { return library_base_of(entry, env.endpoints, env.endpoints.quilt_maven + "/"); }};
    ORVEL_CHECK(download_loader_libraries(job, env, libraries, family));

    // The profile has the form of a version document; its members join the installed one's as a
    // Fabric profile's launcher members do.
    emit_progress(events, stages::QUILT_DOCUMENT);
    // Only these three members are carried over; an absent mainClass or arguments is left out, not
    // written as null.
    Json meta = Json::object();
    if (const Json* main_class = member(profile, "mainClass")) meta["mainClass"] = *main_class;
    meta["libraries"] = Json(libraries);
    if (const Json* arguments = object_member(profile, "arguments")) meta["arguments"] = *arguments;
    return modify_version_json_for_fabric(job.version_dir, job.version_name, Json{{"launcherMeta", std::move(meta)}}, "",
                                          env.endpoints.quilt_maven, env.log);
}

}  // namespace orvel::install
