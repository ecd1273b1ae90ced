#include "content/modpack_files.h"

#include <set>

#include <fmt/format.h>

#include "content/file_addresses.h"
#include "content/json_fields.h"
#include "content/modpack_archive.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

// Two entries for one place would be written at once by the parallel downloads.
Result<void> check_listed_once(std::set<fs::path>& seen, const PackFile& file) {
    if (!seen.insert(file.relative).second) return fail(fmt::format("整合包重复列出了文件: {}", debug_quoted(file.name)));
    return {};
}

Result<void> check_addresses(const PackFile& file) {
    for (const auto& url : file.urls)
        if (!is_web_address(url))
            return fail(fmt::format("模组文件 {} 的下载地址不是 http 或 https 地址: {}", file.name, debug_quoted(url)));
    return {};
}

}  // namespace

bool is_web_address(const std::string& url) {
    const std::string head = ascii_lower(url.substr(0, 8));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

Result<PackFileList> modrinth_pack_files(const Json& index) {
    PackFileList out;
    std::set<fs::path> seen;
    const Json* files = array_member(index, "files");
    if (files == nullptr) return out;
    for (const auto& entry : *files) {
        auto path = optional_text(entry, "path");
        if (!path) return fail("文件缺少 path 字段");
        auto relative = files::relative_path(*path, files::Backslash::separates);
        if (!relative) return fail(fmt::format("整合包文件路径不安全（会写到版本目录之外）: {}", debug_quoted(*path)));
        PackFile file{*path, *relative, std::nullopt, {}, ++out.listed};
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

Result<PackFileList> curseforge_pack_files(const Json& lookup, const ContentEndpoints& endpoints) {
    PackFileList out;
    std::set<fs::path> seen;
    const Json* records = array_member(lookup, "data");
    if (records == nullptr) return out;
    for (const auto& record : *records) {
        const std::size_t position = ++out.listed;
        const std::string name = text_or_empty(record, "fileName");
        if (name.empty()) continue;
        if (!files::is_plain_name(name)) return fail(fmt::format("整合包文件名不合法: {}", debug_quoted(name)));
        PackFile file{name, fs::path("mods") / name, std::nullopt, {}, position};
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
