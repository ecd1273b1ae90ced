#include "content/mod_resolve.h"

#include <chrono>

#include <fmt/format.h>

#include "content/curseforge_request.h"
#include "content/json_fields.h"
#include "content/search.h"
#include "core/utilities.h"
#include "platform/http_status.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::content {

namespace {

// A one-element JSON array text with `value` put in as it is (no escaping), as the service's query
// expects it; the whole text is percent-encoded afterwards.
std::string bracketed(const std::string& value) { return "[\"" + value + "\"]"; }

// The file of a Modrinth version: the first marked primary, else the first.
const Json* candidate_file(const Json& version) {
    const Json* files = array_member(version, "files");
    if (files == nullptr || files->empty()) return nullptr;
    for (const auto& file : *files) {
        const Json* primary = member(file, "primary");
        if (primary != nullptr && primary->is_boolean() && primary->get<bool>()) return &file;
    }
    return &files->front();
}

// `file_name`, `sha1`, `size` and the addresses of a Modrinth file record.
ResolvedMod from_modrinth_file(const Json& file, const ContentEndpoints& endpoints) {
    ResolvedMod out;
    out.file_name = text_or_empty(file, "filename");
    if (const Json* hashes = member(file, "hashes")) out.sha1 = text_or_empty(*hashes, "sha1");
    out.size = whole_member(file, "size");
    const std::string url = text_or_empty(file, "url");
    if (!url.empty()) out.urls = modrinth_fallback_urls(url, endpoints, unix_millis_now());
    return out;
}

Result<ResolvedMod> resolve_modrinth(const ResolveServices& services, const std::string& project_id,
                                     const std::string& game_version, Loader loader) {
    const std::string url = fmt::format("{}/v2/project/{}/version?loaders={}&game_versions={}",
                                        services.endpoints.modrinth_api, url_encode(project_id),
                                        url_encode(bracketed(std::string(loader_name(loader)))),
                                        url_encode(bracketed(game_version)));
    auto response = services.client.get(url);
    if (!response) return fail(fmt::format("查询模组版本失败: {}", response.error().message));
    if (!response->ok()) return fail(fmt::format("查询模组版本失败: HTTP {}", http::status_text(response->status)));
    auto versions = parse_json(response->body);
    if (!versions) return fail(fmt::format("解析模组版本失败: {}", versions.error().message));
    if (!versions->is_array()) return fail("无效的模组版本响应");
    if (versions->empty()) return fail(fmt::format("该模组没有适配 {} {} 的版本", loader_name(loader), game_version));

    for (const auto& version : *versions) {
        const Json* file = candidate_file(version);
        if (file == nullptr) continue;
        ResolvedMod out = from_modrinth_file(*file, services.endpoints);
        if (const Json* deps = array_member(version, "dependencies")) {
            for (const auto& dep : *deps) {
                std::string id = text_or_empty(dep, "project_id");
                if (text_or_empty(dep, "dependency_type") == "required" && !id.empty())
                    out.dependencies.push_back({"modrinth", std::move(id)});
            }
        }
        // The first version with files decides; another is never tried.
        if (!files::is_plain_name(out.file_name) || out.urls.empty()) break;
        return out;
    }
    return fail("该模组版本没有可下载的文件");
}

Result<ResolvedMod> resolve_curseforge(const ResolveServices& services, const std::string& project_id,
                                       const std::string& game_version, Loader loader) {
    const std::string path = fmt::format("mods/{}/files?gameVersion={}&modLoaderType={}&pageSize=50",
                                         url_encode(project_id), url_encode(game_version), curseforge_loader_type(loader));
    auto answer = curseforge_request(services.curseforge_keys, services.client, services.endpoints, path);
    if (!answer) return fail(fmt::format("查询 CurseForge 模组文件失败: {}", answer.error().message));
    const Json* data = array_member(*answer, "data");
    if (data == nullptr) return fail("无效的 CurseForge 文件响应");
    if (data->empty()) return fail(fmt::format("该模组没有适配 {} {} 的版本", loader_name(loader), game_version));

    const Json& record = data->front();
    ResolvedMod out;
    out.file_name = text_or_empty(record, "fileName");
    out.size = whole_member(record, "fileLength");
    out.sha1 = curseforge_file_sha1(record).value_or("");
    if (!files::is_plain_name(out.file_name)) return fail("该模组版本没有可下载的文件");
    if (const Json* deps = array_member(record, "dependencies")) {
        for (const auto& dep : *deps) {
            auto mod_id = whole_member(dep, "modId");
            // Relation 3 is the service's required dependency.
            if (is_integer(member(dep, "relationType"), 3) && mod_id) out.dependencies.push_back({"curseforge", std::to_string(*mod_id)});
        }
    }
    const std::string download = text_or_empty(record, "downloadUrl");
    if (!download.empty()) {
        out.urls = {download};
    } else {
        const std::string edge = curseforge_edge_url(services.endpoints, whole_member(record, "id").value_or(0), out.file_name);
        out.urls = {edge, replace_all(edge, services.endpoints.curseforge_edge, services.endpoints.curseforge_media)};
    }
    return out;
}

}  // namespace

std::uint64_t unix_millis_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

Result<ResolvedMod> resolve_mod_files(const ResolveServices& services, const std::string& project_id,
                                      const std::string& game_version, Loader loader, const std::string& source) {
    if (source == "curseforge") return resolve_curseforge(services, project_id, game_version, loader);
    return resolve_modrinth(services, project_id, game_version, loader);
}

Result<ResolvedMod> resolve_pack_files(const http::Client& client, const ContentEndpoints& endpoints, PackKind kind,
                                       const std::string& project_id, const std::string& version_name) {
    const PackFamily& family = pack_family(kind);
    const std::string url = fmt::format("{}/v2/project/{}/version?game_versions={}", endpoints.modrinth_api,
                                        url_encode(project_id), url_encode(bracketed(version_name)));
    auto response = client.get(url);
    if (!response) return fail(fmt::format(fmt::runtime(family.query_failed), response.error().message));
    if (!response->ok())
        return fail(fmt::format(fmt::runtime(family.query_status), http::status_text(response->status)));
    auto versions = parse_json(response->body);
    if (!versions) return fail(fmt::format(fmt::runtime(family.answer_not_json), versions.error().message));
    if (!versions->is_array()) return fail(family.answer_not_array);
    if (versions->empty()) return fail(fmt::format(fmt::runtime(family.no_version_fits), version_name));

    // The first version whose candidate file has a plain name is taken; its address decides.
    for (const auto& version : *versions) {
        const Json* file = candidate_file(version);
        if (file == nullptr || !files::is_plain_name(text_or_empty(*file, "filename"))) continue;
        ResolvedMod out = from_modrinth_file(*file, endpoints);
        if (out.urls.empty()) break;
        return out;
    }
    return fail(family.no_usable_file);
}

}  // namespace orvel::content
