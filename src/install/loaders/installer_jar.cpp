#include "install/loaders/installer_jar.h"

#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "download/file_download.h"
#include "install/stages/stage_progress.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "platform/url.h"
#include "version/library_place.h"
#include "version/merge.h"
#include "version/paths.h"
#include "version/rules.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

// A present library counts as in place when it can be read whole and, where a hash is known, has it.
bool library_in_place(const fs::path& destination, const std::optional<std::string>& sha1) {
    std::error_code ec;
    if (!fs::is_regular_file(destination, ec)) return false;
    if (sha1) return digest::file_has_sha1(destination, ascii_lower(*sha1));
    return digest::file_hex(destination, digest::Algorithm::sha1).has_value();
}

// A web address without its "https://" or "http://" (as written, in lower case): the old documents
// name the repositories over plain http. Anything else as it stands.
std::string_view without_scheme(std::string_view address) {
    const auto scheme = url::scheme_of(address);
    if (!scheme || (*scheme != "https" && *scheme != "http")) return address;
    const std::string_view rest = address.substr(scheme->size());
    return rest.starts_with("://") ? rest.substr(3) : address;
}

// Where a library entry goes below `libraries`, read as the launch reads it, and what it is called in
// messages; none for an entry without one. A place that would leave the folder refuses the
// installation: no installer of the loaders names one.
struct LibraryPlace {
    std::string path;
    fs::path relative;
};

Result<std::optional<LibraryPlace>> library_place(const Json& entry, const std::string& loader) {
    auto place = version::library_place_of(entry);
    switch (place.kind) {
        case version::LibraryPlace::Kind::none: return std::optional<LibraryPlace>();
        case version::LibraryPlace::Kind::inside: return std::optional<LibraryPlace>(LibraryPlace{place.path, fs::path(place.path)});
        case version::LibraryPlace::Kind::outside: break;
    }
    return tl::unexpected(library_outside(loader, place.library, place.path));
}

}  // namespace

std::string loader_library_url(const std::string& url, const InstallEndpoints& endpoints) {
    const InstallEndpoints& public_endpoints = production_endpoints().install;
    const std::pair<std::string, std::string> table[] = {
        {"files.minecraftforge.net/maven", endpoints.forge_maven},
        {std::string(without_scheme(public_endpoints.forge_maven)), endpoints.forge_maven},
        {std::string(without_scheme(public_endpoints.neoforge_maven)), endpoints.neoforge_maven},
        {std::string(without_scheme(public_endpoints.libraries)), endpoints.libraries},
    };
    const std::string_view bare = without_scheme(url);
    if (bare.size() == url.size()) return url;  // no web address
    for (const auto& [from, to] : table) {
        if (bare.substr(0, from.size()) != from) continue;
        const std::string_view rest = bare.substr(from.size());
        if (!rest.empty() && rest.front() != '/') continue;
        return to + std::string(rest);
    }
    return url;
}

std::string tail_lines(const std::string& text, std::size_t n) {
    const std::vector<std::string_view> lines = split_lines(text);
    const std::size_t first = lines.size() > n ? lines.size() - n : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i != first) out += '\n';
        out += lines[i];
    }
    return out;
}

Result<void> predownload_installer_libs(const InstallerArchive& installer, const Json& libraries, const fs::path& game_dir,
                                        const std::string& loader, const download::DownloadEnv& env) {
    if (env.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
    const std::size_t total = libraries.is_array() ? libraries.size() : 0;
    std::size_t done = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const Json& entry = libraries[i];
        if (env.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
        ORVEL_TRY(found, library_place(entry, loader));
        if (!found) continue;
        const LibraryPlace* place = &*found;
        const Json* downloads = object_member(entry, "downloads");
        const Json* artifact = downloads != nullptr ? object_member(*downloads, "artifact") : nullptr;
        std::optional<std::string> sha1 = artifact != nullptr ? optional_text(*artifact, "sha1", EmptyText::as_none) : std::nullopt;
        if (sha1) *sha1 = ascii_lower(*sha1);
        const fs::path destination = game_dir / "libraries" / place->relative;
        if (library_in_place(destination, sha1)) {
            ++done;
            continue;
        }
        // The installer takes a library it carries itself before it looks at the address: the
        // loader's own jars are published nowhere else.
        const std::string carried = "maven/" + place->relative.generic_string();
        if (installer.has_link(carried))
            return fail(fmt::format("{} 安装器中的 {} 是链接或特殊文件，不是依赖库文件，已拒绝安装，请选择其他 {} 版本", loader, carried, loader));
        if (installer.has(carried)) {
            if (auto taken = installer.extract(carried, destination, sha1); !taken)
                return fail(fmt::format("预下载 {} 依赖库 {} 失败: {}", loader, place->path, taken.error().message));
        } else {
            const std::string* url = artifact != nullptr ? text_member(*artifact, "url", EmptyText::as_none) : nullptr;
            if (url == nullptr) continue;
            auto got = download::download_single_file(
                loader_library_url(*url, env.endpoints), destination,
                {.sha1 = sha1,
                 .no_data_limit = env.timings.file_idle,
                 .timings = env.timings,
                 .cancel = &env.cancel,
                 .subject = download::FileSubject::plain_file});
            if (!got) {
                if (env.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
                return fail(fmt::format("预下载 {} 依赖库 {} 失败: {}", loader, place->path, got.error().message));
            }
        }
        ++done;
        emit_progress(env.events, stages::INSTALLER_LIBRARY_COUNT, loader, done, total);
    }
    env.log.note(fmt::format("{} 依赖库预下载完成 ({}/{})", loader, done, total));
    return {};
}

Result<void> check_libraries_in_place(const Json& document, const fs::path& game_dir, const std::string& loader) {
    const Json* libraries = array_member(document, "libraries");
    if (libraries == nullptr) return {};
    std::size_t missing = 0;
    std::vector<std::string> carried;  // missing ones without an address: only the archive gives them
    for (const auto& entry : *libraries) {
        // Natives named by a `natives` map are archives of the game's natives stage, no class path jar.
        if (!version::entry_allowed_here(entry) || member(entry, "natives") != nullptr) continue;
        ORVEL_TRY(place, library_place(entry, loader));
        if (!place) continue;
        const fs::path file = game_dir / "libraries" / place->relative;
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) continue;
        // Something that is there and no file is not for the network to mend: it is named.
        if (fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec)
            return fail(fmt::format("{} 依赖库 {} 的位置上是链接、文件夹或特殊文件，不是文件，请删除它后重试: {}", loader, place->path, file.string()));
        ++missing;
        const Json* downloads = object_member(entry, "downloads");
        const Json* artifact = downloads != nullptr ? object_member(*downloads, "artifact") : nullptr;
        if (artifact != nullptr && text_member(*artifact, "url", EmptyText::as_none) == nullptr) carried.push_back(place->path);
    }
    // One that only the archive could have given is the installer's fault, not the network's.
    if (!carried.empty())
        return fail(fmt::format("{} 安装器缺少 {} 个应随附的依赖库: {}，已停止安装：安装器可能不完整，请重新安装或换一个版本", loader,
                                carried.size(), fmt::join(carried, "、")));
    if (missing != 0)
        return fail(fmt::format("仍有 {} 个 {} 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试", missing, loader));
    return {};
}

Error library_outside(const std::string& loader, const std::string& library, const std::string& path) {
    return Error{fmt::format("{} 依赖库 {} 的路径 {} 不在 libraries 文件夹内，已拒绝安装，请选择其他 {} 版本", loader, library, path, loader)};
}

std::string processor_java(const launch::JavaSearchPlaces& places) {
    auto found = launch::find_java_paths(places);
    if (!found.empty()) return found.front();
    return launch::get_java_path_from_env(places);
}

Result<void> merge_loader_document(const fs::path& version_dir, const std::string& version_name, const Json& loader_document,
                                   const std::string& loader, Diagnostics& log) {
    const fs::path document_path = version::document_in(version_dir, version_name);
    auto own_text = files::read_text(document_path);
    if (!own_text) return fail(fmt::format("读取原版 json 失败: {}", own_text.error().message));
    auto own = parse_sorted_json(*own_text);
    if (!own) return fail(fmt::format("解析原版 json 失败: {}", own.error().message));
    if (!own->is_object()) return fail("解析原版 json 失败: 不是 JSON 对象");
    auto added = parse_sorted_json(dump_compact(loader_document));
    if (!added || !added->is_object()) return tl::unexpected(invalid_profile(loader, "versionInfo"));

    SortedJson merged = version::merge_inherited(*own, *added);
    // The merged document is the whole version: nothing of it stands on another version's.
    merged.erase("inheritsFrom");
    merged.erase("jar");
    merged.erase("_comment_");
    merged["id"] = version_name;
    ORVEL_CHECK(files::write_atomic(document_path, dump_pretty(merged)));
    log.say(fmt::format("{} 已合并进版本 {}，mainClass: {}\n", loader, version_name, text_or_empty(merged, "mainClass")));
    return {};
}

}  // namespace orvel::install
