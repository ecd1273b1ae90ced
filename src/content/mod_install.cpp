#include "content/mod_install.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "content/curseforge_request.h"
#include "content/json_fields.h"
#include "download/file_download.h"
#include "content/mod_identity.h"
#include "content/modrinth_client.h"
#include "download/download_log.h"
#include "install/versions/local_versions.h"
#include "core/app_state.h"
#include "core/utilities.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

std::string vanilla_message(const std::string& version_name) {
    return fmt::format("版本 {} 没有安装模组加载器，原版无法加载模组", version_name);
}

std::string dependency_key(const ModDependency& dep) { return fmt::format("{}:{}", dep.source, dep.project_id); }

std::optional<std::string> hash_or_none(const std::string& sha1) {
    return sha1.empty() ? std::nullopt : std::optional<std::string>(sha1);
}

Result<void> download_resolved(const ResolvedMod& mod, const fs::path& target, const InstallTimings& timings,
                               download::DownloadLog& log) {
    return download::download_with_fallback(mod.urls, target, {.sha1 = hash_or_none(mod.sha1), .size = mod.size, .timings = timings}, log);
}

// Another release of the mod just written to `target` goes: the new file is already verified in its
// place. When the player had switched that mod off, the new file stays switched off too.
void settle_installed_mod(std::vector<InstalledModFile>& installed, const fs::path& target,
                          const std::optional<std::string>& project, download::DownloadLog& log) {
    const auto older = same_mod_files(installed, mod_ids_in_jar(target), project, target);
    bool switched_off = false;
    std::vector<fs::path> remove;
    for (const auto* file : older) {
        switched_off = switched_off || !file->enabled;
        remove.push_back(file->path);
    }
    std::error_code ec;
    fs::path kept = target;
    if (switched_off) {
        kept = target.string() + ".disabled";
        fs::remove(kept, ec);
        fs::rename(target, kept, ec);
        if (ec) kept = target;
    }
    for (const auto& path : remove) {
        if (path == kept) continue;
        fs::remove(path, ec);
        log.note(fmt::format("已移除同一模组的旧文件: {}", path.filename().string()));
    }
    std::erase_if(installed, [&](const InstalledModFile& f) {
        return std::find(remove.begin(), remove.end(), f.path) != remove.end() || f.path == kept;
    });
    installed.push_back({kept, !switched_off, mod_ids_in_jar(kept), project});
}

// Installs one dependency and, depth first, its own required dependencies; never fails. A
// dependency already in the folder in any release (by its Modrinth project, or by the mod ids in
// its jar, checked on a copy fetched aside) is not installed again.
std::vector<std::string> install_mod_dependencies(const ResolveServices& resolve, const InstallTimings& timings,
                                                  download::DownloadLog& log, const fs::path& mods, const std::string& game_version,
                                                  Loader loader, const ModDependency& start,
                                                  std::set<std::string>& visited, std::vector<InstalledModFile>& present) {
    std::vector<std::string> installed;
    std::vector<ModDependency> work = {start};
    const fs::path staging = mods.parent_path() / "downloads" / "mod-staging";
    while (!work.empty()) {
        ModDependency dep = work.back();
        work.pop_back();
        if (!visited.insert(dependency_key(dep)).second) continue;
        auto resolved = resolve_mod_files(resolve, dep.project_id, game_version, loader, dep.source);
        if (!resolved) {
            log.note(fmt::format("依赖 {} 解析失败，跳过: {}", dep.project_id, resolved.error().message));
            continue;
        }
        const fs::path target = mods / resolved->file_name;
        const std::optional<std::string> project = dep.source == "modrinth" ? std::optional(dep.project_id) : std::nullopt;
        std::error_code ec;
        const auto by_project = same_mod_files(present, {}, project);
        if (fs::exists(fs::symlink_status(target, ec)) || !by_project.empty()) {
            log.note(fmt::format("依赖模组已存在，跳过: {}", by_project.empty() ? resolved->file_name
                                                                                 : by_project.front()->path.filename().string()));
        } else if (auto got = download_resolved(*resolved, staging / resolved->file_name, timings, log); !got) {
            log.note(fmt::format("依赖模组 {} 下载失败，跳过: {}", resolved->file_name, got.error().message));
        } else if (auto same = same_mod_files(present, mod_ids_in_jar(staging / resolved->file_name), std::nullopt);
                   !same.empty()) {
            fs::remove(staging / resolved->file_name, ec);
            log.note(fmt::format("依赖模组已存在，跳过: {}", same.front()->path.filename().string()));
        } else {
            fs::create_directories(mods, ec);
            fs::rename(staging / resolved->file_name, target, ec);
            if (ec) {
                log.note(fmt::format("依赖模组 {} 下载失败，跳过: {}", resolved->file_name, ec.message()));
            } else {
                installed.push_back(resolved->file_name);
                present.push_back({target, true, mod_ids_in_jar(target), project});
                log.note(fmt::format("已安装依赖模组: {}", resolved->file_name));
            }
        }
        // The last of them is taken next.
        for (const auto& next : resolved->dependencies) work.push_back(next);
    }
    std::error_code ec;
    fs::remove_all(staging, ec);
    return installed;
}

// A name that could be read as decimal unsigned 64-bit, an optional leading '+' allowed.
std::optional<std::uint64_t> decimal_id(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string not_plain_name_message(const std::string& name) { return fmt::format("名称不合法: {}", debug_quoted(name)); }

Json to_json(const ModInstallResult& result) {
    return Json{{"fileName", result.file_name}, {"dependencies", result.dependencies}};
}

Json to_json(const ModSupportInfo& info) {
    return Json{{"supported", info.supported},
                {"reason", json_or_null(info.reason)},
                {"dependencies", info.dependencies}};
}

Result<ModInstallResult> install_mod(const ContentEnvironment& services, const std::string& project_id,
                                     const std::string& version_name, const std::string& source) {
    if (!files::is_plain_name(version_name)) return fail(not_plain_name_message(version_name));
    const fs::path game_dir = services.state.game_dir();
    ORVEL_TRY(facts, install::installed_version_facts(game_dir, version_name));
    if (!facts.loader) return fail(vanilla_message(version_name));
    const Loader loader = *facts.loader;
    ORVEL_TRY(client, modrinth_client(services.timings.content));
    const ResolveServices resolve{client, services.endpoints.content, services.curseforge_keys};
    ORVEL_TRY(mod, resolve_mod_files(resolve, project_id, facts.game_version, loader, source));

    const fs::path mods = game_dir / "versions" / version_name / "mods";
    // What the folder holds already, before anything is written: other releases of the mod and of
    // its dependencies are recognised by it.
    std::vector<InstalledModFile> present = scan_mods_folder(mods, resolve);
    // The chosen mod is fetched again even when present: a reinstall replaces the file. An older
    // release of it goes only once the new file is verified in place.
    ORVEL_CHECK(download_resolved(mod, mods / mod.file_name, services.timings.install, services.log));
    settle_installed_mod(present, mods / mod.file_name, source == "curseforge" ? std::nullopt : std::optional(project_id),
                         services.log);

    std::set<std::string> visited = {dependency_key({source, project_id})};
    ModInstallResult result{mod.file_name, {}};
    for (const auto& dep : mod.dependencies) {
        auto names =
            install_mod_dependencies(resolve, services.timings.install, services.log, mods, facts.game_version, loader, dep, visited, present);
        result.dependencies.insert(result.dependencies.end(), names.begin(), names.end());
    }
    return result;
}

Result<ModSupportInfo> check_mod_support(const ContentEnvironment& services, const std::string& project_id,
                                         const std::string& version_name, const std::string& source) {
    if (!files::is_plain_name(version_name)) return fail(not_plain_name_message(version_name));
    ORVEL_TRY(facts, install::installed_version_facts(services.state.game_dir(), version_name));
    if (!facts.loader) return ModSupportInfo{false, vanilla_message(version_name), {}};
    ORVEL_TRY(client, modrinth_client(services.timings.content));
    const ResolveServices resolve{client, services.endpoints.content, services.curseforge_keys};
    auto mod = resolve_mod_files(resolve, project_id, facts.game_version, *facts.loader, source);
    if (!mod) return ModSupportInfo{false, mod.error().message, {}};
    return ModSupportInfo{true, std::nullopt, dependency_display_names(resolve, mod->dependencies)};
}

std::vector<std::string> dependency_display_names(const ResolveServices& services,
                                                  const std::vector<ModDependency>& dependencies) {
    std::vector<std::string> names;
    Json modrinth_ids = Json::array();
    Json curseforge_ids = Json::array();
    for (const auto& dep : dependencies) {
        if (dep.source == "modrinth") modrinth_ids.push_back(dep.project_id);
        if (dep.source == "curseforge")
            if (auto id = decimal_id(dep.project_id)) curseforge_ids.push_back(*id);
    }
    if (!modrinth_ids.empty()) {
        auto response = services.client.get(
            fmt::format("{}/v2/projects?ids={}", services.endpoints.modrinth_api, url_encode(dump_compact(modrinth_ids))));
        if (response && response->ok()) {
            if (auto projects = parse_json(response->body); projects && projects->is_array())
                for (const auto& project : *projects)
                    if (auto title = optional_text(project, "title")) names.push_back(*title);
        }
    }
    if (!curseforge_ids.empty()) {
        auto answer = curseforge_request(services.curseforge_keys, services.client, services.endpoints, "mods",
                                         Json{{"modIds", curseforge_ids}});
        if (answer)
            if (const Json* data = array_member(*answer, "data"))
                for (const auto& mod : *data)
                    if (auto name = optional_text(mod, "name")) names.push_back(*name);
    }
    return names;
}

Result<ModInstallResult> install_pack(const ContentEnvironment& services, PackKind kind, const std::string& project_id,
                                      const std::string& version_name) {
    if (!files::is_plain_name(version_name)) return fail(not_plain_name_message(version_name));
    const fs::path game_dir = services.state.game_dir();
    const fs::path version_dir = game_dir / "versions" / version_name;
    std::error_code ec;
    if (!fs::is_directory(version_dir, ec)) return fail(fmt::format("版本 {} 不存在", version_name));
    // A pack fits the game version; a folder without a readable document is asked for by its name.
    std::string game_version = version_name;
    if (auto facts = install::installed_version_facts(game_dir, version_name)) game_version = facts->game_version;
    ORVEL_TRY(client, modrinth_client(services.timings.content));
    ORVEL_TRY(pack, resolve_pack_files(client, services.endpoints.content, kind, project_id, game_version));
    const fs::path target = version_dir / pack_family(kind).folder / pack.file_name;
    ORVEL_CHECK(download_resolved(pack, target, services.timings.install, services.log));
    return ModInstallResult{pack.file_name, {}};
}

}  // namespace orvel::content
