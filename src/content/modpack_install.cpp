#include "content/modpack_install.h"

#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "content/curseforge_request.h"
#include "content/json_fields.h"
#include "download/file_download.h"
#include "content/mod_install.h"
#include "content/modpack_archive.h"
#include "content/modpack_files.h"
#include "content/modpack_loader.h"
#include "content/modrinth_client.h"
#include "download/download_log.h"
#include "download/mirror_download.h"
#include "download/parallel_pass.h"
#include "install/game_installation.h"
#include "core/app_state.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/naming.h"
#include "version/paths.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

// Stages of the pack's own steps before the game installation's scale begins.
constexpr const char* READ_PACK_STAGE = "读取整合包信息";
constexpr const char* QUERY_FILES_STAGE = "查询整合包文件";

void emit_stage(Emitter& events, const std::string& stage, int progress = 100) {
    events.emit("download-progress", Json{{"stage", stage}, {"progress", progress}});
}

// The name the version will carry: the user's, trimmed, else the game version. Checked like a
// rename's new name before anything is installed.
Result<std::string> final_version_name(const std::string& custom, const std::string& game_version) {
    const std::string name(trim_space(custom));
    if (name.empty()) return game_version;
    // ':' is refused with the separators, so that the name stays a folder name on every system.
    const auto fault = files::name_fault(name);
    if (name.find(':') != std::string::npos || (fault && *fault != files::NameFault::control))
        return fail("名称不能包含 / \\ : 字符");
    if (fault) return fail(not_plain_name_message(name));
    return name;
}

// What the pack lists, read from the archive before anything is installed (the CurseForge files
// also need the service's lookups: the files, and their projects for the folder each goes to).
Result<PackFileList> listed_files(const ContentEnvironment& services, const http::Client& client,
                                           const PackArchive& pack, const std::string& format) {
    if (format == "modrinth") {
        auto text = read_pack_file(pack, "modrinth.index.json");
        if (!text) return fail("整合包缺少 modrinth.index.json");
        auto index = parse_json(*text);
        if (!index) return fail(fmt::format("解析整合包索引失败: {}", index.error().message));
        return modrinth_pack_files(*index);
    }
    auto text = read_pack_file(pack, "manifest.json");
    if (!text) return fail("整合包缺少 manifest.json");
    auto manifest = parse_json(*text);
    if (!manifest) return fail(fmt::format("解析整合包清单失败: {}", manifest.error().message));
    Json ids = curseforge_file_ids(*manifest);
    if (ids.empty()) return fail("整合包文件列表为空");
    emit_stage(services.events, QUERY_FILES_STAGE, 0);
    auto lookup = curseforge_request(services.curseforge_keys, client, services.endpoints.content, "mods/files",
                                     Json{{"fileIds", std::move(ids)}});
    if (!lookup) return fail(fmt::format("查询整合包文件失败: {}", lookup.error().message));
    if (services.state.cancel_flag().load()) return fail(download::CANCELLED_MESSAGE);
    Json projects = Json::object();
    if (Json project_ids = curseforge_project_ids(*manifest); !project_ids.empty()) {
        auto answer = curseforge_request(services.curseforge_keys, client, services.endpoints.content, "mods",
                                         Json{{"modIds", std::move(project_ids)}});
        if (!answer) return fail(fmt::format("查询整合包文件失败: {}", answer.error().message));
        projects = std::move(*answer);
    }
    return curseforge_pack_files(*manifest, *lookup, projects, services.endpoints.content);
}

// The folders copied over the version, in order: a Modrinth pack's "overrides" then its
// "client-overrides"; a CurseForge pack's manifest `overrides` (else "overrides").
std::vector<std::string> overrides_prefixes(const PackArchive& pack, const std::string& format) {
    if (format == "modrinth") return {"overrides", "client-overrides"};
    auto text = read_pack_file(pack, "manifest.json");
    if (!text) return {"overrides"};
    auto manifest = parse_json(*text);
    if (!manifest) return {"overrides"};
    if (auto folder = optional_text(*manifest, "overrides")) return {*folder};
    return {"overrides"};
}

// The one message for files that could not be fetched from any address: the file and its project,
// so the player knows what to fetch by hand.
Error unfetchable_files(const std::vector<std::pair<const PackFile*, Error>>& failed) {
    if (failed.size() == 1 && !failed.front().first->project)
        return Error{fmt::format("下载模组文件 {} 失败: {}", failed.front().first->name, failed.front().second.message)};
    std::string lines;
    for (const auto& [file, error] : failed) {
        lines += "\n" + file->name;
        if (file->project) lines += fmt::format("（CurseForge 项目 {}）", *file->project);
        lines += ": " + error.message;
    }
    return Error{fmt::format("有 {} 个整合包文件无法下载，请手动下载:{}", failed.size(), lines)};
}

// Fetches every file, several at once. Each file's event is sent in list order, once every file
// before it is in place, so the page hears the same steps as from one download after another. A file
// that no address gives does not stop the others: the answer names all of them. A cancel stops the
// transfers in flight and starts no more.
Result<void> fetch_pack_files(Emitter& events, const PackFileList& list, const fs::path& version_dir,
                              const InstallTimings& timings, const std::atomic<bool>& cancel) {
    const auto& wanted = list.files;
    std::vector<std::optional<Error>> failures(wanted.size());
    std::atomic<bool> unsafe{false};
    // Guards `done` and `reported`, and keeps the events in list order. It is held while emitting:
    // nothing else takes it and emitting never blocks.
    std::mutex progress_mutex;
    std::vector<bool> done(wanted.size(), false);
    std::size_t reported = 0;
    auto fetch = [&](const PackFile& file) -> Result<void> {
        const fs::path target = version_dir / file.relative;
        // The file must land inside the version folder (no link on the way out of it).
        if (!files::is_within(version_dir, target)) {
            unsafe = true;
            return fail(fmt::format("整合包文件路径不安全（会写到版本目录之外）: {}", debug_quoted(file.name)));
        }
        std::optional<Error> last;
        for (const auto& url : file.urls) {
            if (cancel.load()) return fail(download::CANCELLED_MESSAGE);
            auto got = download::download_single_file(url, target, {.sha1 = file.sha1, .timings = timings, .cancel = &cancel});
            if (got) return {};
            last = got.error();
        }
        return tl::unexpected(std::move(*last));
    };
    download::parallel_for(wanted.size(), PACK_DOWNLOAD_LANES, [&](std::size_t i) {
        if (unsafe.load() || cancel.load()) return;
        if (auto got = fetch(wanted[i]); !got) {
            failures[i] = got.error();
            return;
        }
        std::lock_guard lock(progress_mutex);
        done[i] = true;
        for (; reported < wanted.size() && done[reported]; ++reported)
            emit_stage(events, fmt::format("下载整合包模组 ({}/{})", wanted[reported].position, list.listed));
    });
    if (cancel.load()) return fail(download::CANCELLED_MESSAGE);
    std::vector<std::pair<const PackFile*, Error>> failed;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!failures[i]) continue;
        if (unsafe.load() && failures[i]->message.rfind("整合包文件路径不安全", 0) == 0) return tl::unexpected(*failures[i]);
        failed.emplace_back(&wanted[i], *failures[i]);
    }
    if (!failed.empty()) return tl::unexpected(unfetchable_files(failed));
    return {};
}

// Removes what this installation made: the new version's folder (created by this installation
// alone), and what a loader installer left outside it.
void remove_partial_version(const fs::path& versions, const std::string& name, const std::vector<fs::path>& leftovers,
                            bool made_versions, download::DownloadLog& log) {
    std::error_code ec;
    for (const auto& path : leftovers) fs::remove_all(path, ec);
    fs::remove_all(versions / name, ec);
    if (made_versions) fs::remove(versions, ec);  // only while it is empty
    log.note(fmt::format("整合包安装失败，已移除未完成的版本: {}", name));
}

// The version folder, made here and only here: an existing folder of that name (listed or not, a
// link included) is the user's, and the name is refused. Answers whether `versions` itself was made.
Result<bool> create_version_folder(const fs::path& versions, const std::string& name) {
    std::error_code ec;
    const bool made_versions = fs::create_directories(versions, ec);
    if (ec) return fail(ec.message());
    if (fs::create_directory(versions / name, ec)) return made_versions;
    const std::error_code refused = ec;
    if (made_versions) fs::remove(versions, ec);
    if (!refused || refused == std::errc::file_exists) return fail(fmt::format("名称 {} 已存在", name));
    return fail(refused.message());
}

}  // namespace

Result<std::string> install_modpack(const ContentEnvironment& services, const fs::path& pack_path,
                                    const std::string& custom_version_name, const PackLimits& limits) {
    // A cancel from before this installation is forgotten; one pressed from here on counts in every
    // step, the service lookups and the pack files included.
    std::atomic<bool>& cancel = services.state.cancel_flag();
    cancel.store(false);
    // The page hears of the task before any service is asked.
    emit_stage(services.events, READ_PACK_STAGE, 0);
    const fs::path game_dir = services.state.game_dir();
    const fs::path versions = game_dir / "versions";
    ORVEL_TRY(info, parse_modpack_index(pack_path));
    if (info.mc_version.empty()) return fail("整合包未声明 Minecraft 版本");
    if (!files::is_plain_name(info.mc_version)) return fail(fmt::format("整合包声明的 Minecraft 版本不合法: {}", debug_quoted(info.mc_version)));
    ORVEL_TRY(name, final_version_name(custom_version_name, info.mc_version));
    ORVEL_TRY(pack, open_pack_archive(pack_path, limits));
    ORVEL_TRY(client, modrinth_client(services.timings.content));

    // The name is taken for this installation the moment it is checked; from here on every failure
    // removes what this installation made, and only that.
    ORVEL_TRY(made_versions, create_version_folder(versions, name));
    std::vector<fs::path> leftovers;
    auto undo = [&](Error error) -> Result<std::string> {
        remove_partial_version(versions, name, leftovers, made_versions, services.log);
        return tl::unexpected(std::move(error));
    };
    auto cancelled = [&] { return cancel.load(); };
    const Error cancelled_error{download::CANCELLED_MESSAGE};

    // A lookup that ends after a cancel ends in the cancel, whatever it answered.
    auto listed = listed_files(services, client, pack, info.format);
    if (cancelled()) return undo(cancelled_error);
    if (!listed) return undo(listed.error());
    if (cancelled()) return undo(cancelled_error);
    const std::vector<std::string> overrides = overrides_prefixes(pack, info.format);
    for (const auto& prefix : overrides)
        if (auto checked = check_zip_dir(pack, prefix); !checked) return undo(checked.error());

    std::string loader_version;
    if (info.loader) {
        auto resolved = resolve_loader_version(client, services.endpoints.content, info.mc_version, *info.loader, info.loader_version);
        if (cancelled()) return undo(cancelled_error);
        if (!resolved) return undo(resolved.error());
        loader_version = std::move(*resolved);
    }
    if (cancelled()) return undo(cancelled_error);
    services.log.note(fmt::format("整合包 {}：MC {} / Loader {} {}", info.name, info.mc_version,
                                  info.loader ? loader_name(*info.loader) : "", loader_version));

    const install::DownloadConfig config{info.mc_version, info.name, info.loader, loader_version, false};
    const install::InstallServices install_services{services.state, services.events, services.endpoints, services.timings,
                                                    services.log, services.installer_java, false, &leftovers};
    if (auto installed = install::install_game(install_services, config, name); !installed)
        return undo(Error{fmt::format("安装游戏版本失败: {}", installed.error().message)});

    const fs::path version_dir = version::version_folder(game_dir, name);
    if (auto fetched = fetch_pack_files(services.events, *listed, version_dir, services.timings.install, cancel); !fetched)
        return undo(fetched.error());
    if (cancelled()) return undo(cancelled_error);

    emit_stage(services.events, "解压整合包覆盖文件");
    // The client's overrides go over the common ones.
    for (const auto& prefix : overrides)
        if (auto extracted = extract_zip_dir(pack, prefix, version_dir); !extracted) return undo(extracted.error());

    if (name != info.mc_version) {
        services.log.note(fmt::format("整合包安装到自定义版本名: {} → {}", info.mc_version, name));
        if (auto named = version::name_document(game_dir, name); !named) return undo(named.error());
    }
    emit_stage(services.events, "整合包安装完成");
    services.log.note(fmt::format("整合包 {} 安装完成（版本名 {}）", info.name, name));
    return name;
}

}  // namespace orvel::content
