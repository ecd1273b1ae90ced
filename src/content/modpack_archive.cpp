#include "content/modpack_archive.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <unistd.h>

#include "content/json_fields.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "platform/verified_file.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

constexpr const char* UNNAMED = "未命名整合包";

// The first bytes of a ZIP: a local file header, or the end record of an empty archive. The archive
// reader would take other formats (tar) as well; a pack is a ZIP only.
Result<void> check_zip_signature(const fs::path& path) {
    auto file = files::open_regular(path);
    if (!file) return fail(fmt::format("无法打开整合包文件: {}", file.error().message));
    char head[4] = {};
    ssize_t n = 0;
    do n = ::read(file->get(), head, sizeof head);
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail(fmt::format("无法打开整合包文件: {}", std::strerror(errno)));
    const std::string_view got(head, static_cast<std::size_t>(n));
    if (got != std::string_view("PK\x03\x04", 4) && got != std::string_view("PK\x05\x06", 4))
        return fail("不是有效的 zip 压缩包: 文件开头没有 ZIP 签名");
    return {};
}

std::string name_or_unnamed(const Json& index) { return optional_text(index, "name").value_or(UNNAMED); }

std::string unsafe_entry_message(const std::string& name) {
    return fmt::format("整合包中的条目路径不安全（会写到版本目录之外）: {}", debug_quoted(name));
}

std::string too_big(const archive::EntryStream::Failure& failure) { return fmt::format("整合包过大: {}", failure.message); }

bool ends_with_separator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace

Result<PackArchive> open_pack_archive(const fs::path& path, const PackLimits& limits) {
    ORVEL_CHECK(check_zip_signature(path));
    archive::EntryStream stream({.max_entries = limits.max_entries}, archive::Formats::zip);
    auto listed = stream.open(path).and_then([&] { return stream.rest(); });
    if (!listed) {
        using Fault = archive::EntryStream::Fault;
        if (listed.error().fault == Fault::too_many) return fail(too_big(listed.error()));
        if (listed.error().fault == Fault::open) return fail(fmt::format("无法打开整合包文件: {}", listed.error().message));
        return fail(fmt::format("不是有效的 zip 压缩包: {}", listed.error().message));
    }
    auto& entries = *listed;
    // One name twice would let the file read as the index differ from the one installed.
    std::set<std::string> seen;
    for (const auto& entry : entries)
        if (!seen.insert(entry.name).second) return fail(fmt::format("整合包中有重复的条目: {}", debug_quoted(entry.name)));
    return PackArchive{path, std::move(entries), limits};
}

std::optional<std::string> read_pack_file(const PackArchive& pack, const std::string& name) {
    bool present = false;
    for (const auto& entry : pack.entries)
        if (entry.name == name && !entry.is_dir && !entry.is_link) present = true;
    if (!present) return std::nullopt;
    auto text = archive::read_entry(pack.path, name, {.max_bytes = pack.limits.max_index_bytes, .max_entries = pack.limits.max_entries});
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

Json to_json(const ModpackInfo& info) {
    return Json{{"format", info.format},       {"name", info.name},
                {"mcVersion", info.mc_version}, {"loader", info.loader ? loader_name(*info.loader) : ""},
                {"loaderVersion", info.loader_version}, {"fileCount", info.file_count}};
}

ModpackInfo summarize_modrinth_index(const Json& index) {
    ModpackInfo info;
    info.format = "modrinth";
    info.name = name_or_unnamed(index);
    const Json* deps = member(index, "dependencies");
    if (deps != nullptr) {
        info.mc_version = text_or_empty(*deps, "minecraft");
        static const std::pair<const char*, Loader> LOADERS[] = {
            {"fabric-loader", Loader::fabric}, {"quilt-loader", Loader::quilt}, {"neoforge", Loader::neoforge}, {"forge", Loader::forge}};
        for (const auto& [key, loader] : LOADERS) {
            if (auto version = optional_text(*deps, key)) {
                info.loader = loader;
                info.loader_version = *version;
                break;
            }
        }
    }
    if (const Json* files = array_member(index, "files")) info.file_count = files->size();
    return info;
}

ModpackInfo summarize_curseforge_manifest(const Json& manifest) {
    ModpackInfo info;
    info.format = "curseforge";
    info.name = name_or_unnamed(manifest);
    if (const Json* minecraft = member(manifest, "minecraft")) {
        info.mc_version = text_or_empty(*minecraft, "version");
        // A pack may list several loaders; the one marked `primary` is the one it runs on, and
        // without a mark the first one known here.
        if (const Json* loaders = array_member(*minecraft, "modLoaders")) {
            for (const auto& entry : *loaders) {
                const std::string id = text_or_empty(entry, "id");
                const auto dash = id.find('-');
                if (dash == std::string::npos) continue;
                const auto loader = parse_loader(ascii_lower(id.substr(0, dash)));
                if (!loader) continue;
                const Json* primary = member(entry, "primary");
                const bool marked = primary != nullptr && primary->is_boolean() && primary->get<bool>();
                if (info.loader && !marked) continue;
                info.loader = loader;
                info.loader_version = id.substr(dash + 1);
                if (marked) break;
            }
        }
    }
    if (const Json* files = array_member(manifest, "files")) info.file_count = files->size();
    return info;
}

Result<ModpackInfo> parse_modpack_index(const fs::path& path) {
    ORVEL_TRY(pack, open_pack_archive(path));
    if (auto text = read_pack_file(pack, "modrinth.index.json")) {
        auto index = parse_json(*text);
        if (!index) return fail(fmt::format("解析 modrinth.index.json 失败: {}", index.error().message));
        return summarize_modrinth_index(*index);
    }
    auto text = read_pack_file(pack, "manifest.json");
    if (!text) return fail("无法识别的整合包格式（需要 modrinth.index.json 或 manifest.json）");
    auto manifest = parse_json(*text);
    if (!manifest) return fail(fmt::format("解析 manifest.json 失败: {}", manifest.error().message));
    return summarize_curseforge_manifest(*manifest);
}

namespace {

// The rest of an entry's name below "<prefix>/", when the entry lies inside that folder.
std::optional<std::string> relative_below(const archive::Entry& entry, const std::string& folder) {
    if (entry.name.size() <= folder.size() || entry.name.compare(0, folder.size(), folder) != 0) return std::nullopt;
    return entry.name.substr(folder.size());
}

}  // namespace

Result<void> check_zip_dir(const PackArchive& pack, const std::string& prefix) {
    const std::string folder = prefix + "/";
    for (const auto& entry : pack.entries) {
        auto relative = relative_below(entry, folder);
        if (!relative) continue;
        if (entry.is_link) return fail(fmt::format("整合包中的条目是链接，已拒绝: {}", debug_quoted(entry.name)));
        if (!files::relative_path(*relative, files::Backslash::separates)) return fail(unsafe_entry_message(entry.name));
    }
    return {};
}

Result<void> extract_zip_dir(const PackArchive& pack, const std::string& prefix, const fs::path& destination) {
    const std::string folder = prefix + "/";
    // Everything is checked before the first byte is written.
    ORVEL_CHECK(check_zip_dir(pack, prefix));

    using Fault = archive::EntryStream::Fault;
    archive::EntryStream stream({.max_bytes = pack.limits.max_unpacked_bytes, .max_entries = pack.limits.max_entries},
                                archive::Formats::zip);
    if (auto opened = stream.open(pack.path); !opened)
        return fail(fmt::format("读取压缩包失败: {}", opened.error().message));
    for (;;) {
        auto next = stream.next();
        if (!next) {
            if (next.error().fault == Fault::too_many) return fail(too_big(next.error()));
            return fail(fmt::format("读取压缩包失败: {}", next.error().message));
        }
        if (!*next) return {};
        const archive::Entry& entry = **next;
        auto relative = relative_below(entry, folder);
        if (!relative) continue;
        auto path = files::relative_path(*relative, files::Backslash::separates);
        if (!path || entry.is_link) return fail(unsafe_entry_message(entry.name));
        const fs::path target = destination / *path;
        const bool is_dir = entry.is_dir || ends_with_separator(entry.name);
        const fs::path folder_needed = is_dir ? target : target.parent_path();
        // A folder on the way that is a link out of the destination is never written through.
        if (!files::is_within(destination, folder_needed)) return fail(unsafe_entry_message(entry.name));
        std::error_code ec;
        fs::create_directories(folder_needed, ec);
        if (ec) return fail(ec.message());
        if (is_dir) continue;
        auto file = files::VerifiedFile::create(target);
        if (!file) return fail(fmt::format("写入覆盖文件失败: {}", file.error().message));
        for (;;) {
            auto chunk = stream.read_chunk();
            if (!chunk) {
                if (chunk.error().fault == Fault::too_large) return fail(too_big(chunk.error()));
                return fail(fmt::format("解压失败: {}", chunk.error().message));
            }
            if (chunk->empty()) break;
            if (auto written = file->write(*chunk); !written)
                return fail(fmt::format("解压失败: {}", written.error().message));
        }
        if (auto committed = file->commit(); !committed) return fail(fmt::format("解压失败: {}", committed.error().message));
    }
}

}  // namespace orvel::content
