#include "content/modpack_files.h"

#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "content/file_addresses.h"
#include "content/json_fields.h"
#include "content/modpack_archive.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "platform/url.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

// Two entries for one place would be written at once by the parallel downloads.
Result<void> check_listed_once(std::set<fs::path>& seen, const PackFile& file) {
    if (!seen.insert(file.relative).second) return fail(fmt::format("整合包重复列出了文件: {}", debug_quoted(file.name)));
    return {};
}

Result<void> check_addresses(const PackFile& file) {
    for (const auto& address : file.urls)
        if (!url::is_web_address(address))
            return fail(fmt::format("模组文件 {} 的下载地址不是 http 或 https 地址: {}", file.name, debug_quoted(address)));
    return {};
}

}  // namespace

Result<PackFileList> modrinth_pack_files(const Json& index) {
    PackFileList out;
    std::set<fs::path> seen;
    const Json* files = array_member(index, "files");
    if (files == nullptr) return out;
    for (const auto& entry : *files) {
        // A file only a server takes is no part of the player's game.
        if (const Json* env = member(entry, "env"))
            if (text_or_empty(*env, "client") == "unsupported") continue;
        auto path = optional_text(entry, "path");
        if (!path) return fail("文件缺少 path 字段");
        auto relative = files::relative_path(*path, files::Backslash::separates);
        if (!relative) return fail(fmt::format("整合包文件路径不安全（会写到版本目录之外）: {}", debug_quoted(*path)));
        PackFile file{*path, *relative, std::nullopt, {}, ++out.listed, std::nullopt};
        if (const Json* hashes = member(entry, "hashes")) file.sha1 = optional_text(*hashes, "sha1");
        for (const auto& url : text_list(entry, "downloads"))
            if (!url.empty()) file.urls.push_back(url);
        if (file.urls.empty()) return fail(fmt::format("模组文件 {} 缺少下载地址", *path));
        ORVEL_CHECK(check_addresses(file));
        ORVEL_CHECK(check_listed_once(seen, file));
        out.files.push_back(std::move(file));
    }
    return out;
}

Json curseforge_file_ids(const Json& manifest) {
    Json ids = Json::array();
    if (const Json* files = array_member(manifest, "files"))
        for (const auto& entry : *files) {
            const Json* id = member(entry, "fileID");
            ids.push_back(id != nullptr ? *id : Json(nullptr));
        }
    return ids;
}

Json curseforge_project_ids(const Json& manifest) {
    Json ids = Json::array();
    std::set<std::uint64_t> seen;
    if (const Json* files = array_member(manifest, "files"))
        for (const auto& entry : *files)
            if (auto id = whole_member(entry, "projectID"); id && seen.insert(*id).second) ids.push_back(*id);
    return ids;
}

namespace {

// CurseForge's class ids of the kinds a pack carries besides mods.
constexpr std::uint64_t RESOURCE_PACK_CLASS = 12;
constexpr std::uint64_t SHADER_PACK_CLASS = 6552;

struct ManifestFile {
    std::optional<std::uint64_t> project;
    bool required = true;
};

std::string folder_of_class(std::optional<std::uint64_t> class_id) {
    if (class_id == RESOURCE_PACK_CLASS) return "resourcepacks";
    if (class_id == SHADER_PACK_CLASS) return "shaderpacks";
    return "mods";
}

}  // namespace

Result<PackFileList> curseforge_pack_files(const Json& manifest, const Json& lookup, const Json& projects,
                                           const ContentEndpoints& endpoints) {
    std::map<std::uint64_t, ManifestFile> wanted;
    std::vector<std::uint64_t> order;
    if (const Json* files = array_member(manifest, "files"))
        for (const auto& entry : *files) {
            auto id = whole_member(entry, "fileID");
            if (!id) continue;
            const Json* required = member(entry, "required");
            wanted[*id] = {whole_member(entry, "projectID"), !(required != nullptr && required->is_boolean() && !required->get<bool>())};
            order.push_back(*id);
        }
    std::map<std::uint64_t, std::uint64_t> class_of_project;
    if (const Json* data = array_member(projects, "data"))
        for (const auto& project : *data)
            if (auto id = whole_member(project, "id"))
                if (auto class_id = whole_member(project, "classId")) class_of_project[*id] = *class_id;

    PackFileList out;
    std::set<fs::path> seen;
    std::set<std::uint64_t> answered;
    const Json* records = array_member(lookup, "data");
    if (records != nullptr)
        for (const auto& record : *records)
            if (auto id = whole_member(record, "id")) answered.insert(*id);
    // The service answers only the files it has; each one it left out is named, never skipped.
    std::vector<std::string> missing;
    for (std::uint64_t id : order)
        if (!answered.count(id)) {
            const auto project = wanted[id].project;
            missing.push_back(project ? fmt::format("项目 {} 的文件 {}", *project, id) : fmt::format("文件 {}", id));
        }
    if (!missing.empty())
        return fail(fmt::format("CurseForge 未找到整合包中的 {} 个文件，无法安装: {}", missing.size(), fmt::join(missing, "、")));
    if (records == nullptr) return out;
    for (const auto& record : *records) {
        const std::size_t position = ++out.listed;
        const std::string name = text_or_empty(record, "fileName");
        if (name.empty()) continue;
        if (!files::is_plain_name(name)) return fail(fmt::format("整合包文件名不合法: {}", debug_quoted(name)));
        const auto file_id = whole_member(record, "id");
        const ManifestFile listed = file_id && wanted.count(*file_id) ? wanted[*file_id] : ManifestFile{};
        const std::optional<std::uint64_t> project = whole_member(record, "modId") ? whole_member(record, "modId") : listed.project;
        std::optional<std::uint64_t> class_id;
        if (project && class_of_project.count(*project)) class_id = class_of_project[*project];
        const std::string folder = folder_of_class(class_id);
        // An optional mod of the pack is there for the player to switch on.
        const std::string stored = folder == "mods" && !listed.required ? name + ".disabled" : name;
        PackFile file{name, fs::path(folder) / stored, std::nullopt, {}, position, project};
        file.sha1 = curseforge_file_sha1(record);
        const std::string download = text_or_empty(record, "downloadUrl");
        file.urls = {download.empty() ? curseforge_edge_url(endpoints, whole_member(record, "id").value_or(0), name) : download};
        ORVEL_CHECK(check_addresses(file));
        ORVEL_CHECK(check_listed_once(seen, file));
        out.files.push_back(std::move(file));
    }
    return out;
}

}  // namespace orvel::content
