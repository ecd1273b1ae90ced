#include "content/modpack_install.h"

#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "content/curseforge_request.h"
#include "content/json_fields.h"
#include "content/mod_download.h"
#include "content/mod_install.h"
#include "content/modpack_archive.h"
#include "content/modpack_files.h"
#include "content/modpack_loader.h"
#include "content/modrinth_client.h"
#include "install/download/download_log.h"
#include "install/download/parallel_pass.h"
#include "install/stages/game_installation.h"
#include "main/app_state.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

void emit_stage(Emitter& events, const std::string& stage) {
    events.emit("download-progress", Json{{"stage", stage}, {"progress", 100}});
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
// also need the service's lookup).
Result<PackFileList> listed_files(const CommandContext& services, const http::Client& client,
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
    auto lookup = curseforge_request(services.state, client, services.endpoints.content, "mods/files",
                                     Json{{"fileIds", std::move(ids)}});
    if (!lookup) return fail(fmt::format("查询整合包文件失败: {}", lookup.error().message));
    return curseforge_pack_files(*lookup, services.endpoints.content);
}

std::string overrides_prefix(const PackArchive& pack, const std::string& format) {
    if (format == "modrinth") return "overrides";
    auto text = read_pack_file(pack, "manifest.json");
    if (!text) return "overrides";
    auto manifest = parse_json(*text);
    if (!manifest) return "overrides";
    if (auto folder = optional_text(*manifest, "overrides")) return *folder;
    return "overrides";
}

// Fetches every file, several at once; the first failure in list order is the answer, and files
// after a failure are not started. Each file's event is sent in list order, once every file before
// it is in place, so the page hears the same steps as from one download after another.
Result<void> fetch_pack_files(Emitter& events, const PackFileList& list, const fs::path& version_dir,
                              const InstallTimings& timings) {
    const auto& wanted = list.files;
    std::vector<std::optional<Error>> failures(wanted.size());
    std::atomic<bool> failed{false};
    // Guards `done` and `reported`, and keeps the events in list order. It is held while emitting:
    // nothing else takes it and emitting never blocks.
    std::mutex progress_mutex;
    std::vector<bool> done(wanted.size(), false);
    std::size_t reported = 0;
    auto fetch = [&](const PackFile& file) -> Result<void> {
        const fs::path target = version_dir / file.relative;
        // The file must land inside the version folder (no link on the way out of it).
        if (!files::is_within(version_dir, target))
            return fail(fmt::format("整合包文件路径不安全（会写到版本目录之外）: {}", debug_quoted(file.name)));
        std::optional<Error> last;
        for (const auto& url : file.urls) {
            auto got = download_mod_file(url, target, file.sha1, std::nullopt, std::nullopt, std::nullopt, timings);
            if (got) return {};
            last = got.error();
        }
        return fail(fmt::format("下载模组文件 {} 失败: {}", file.name, last->message));
    };
    install::parallel_for(wanted.size(), PACK_DOWNLOAD_LANES, [&](std::size_t i) {
        if (failed.load()) return;
        if (auto got = fetch(wanted[i]); !got) {
            failures[i] = got.error();
            failed = true;
            return;
        }
        std::lock_guard lock(progress_mutex);
        done[i] = true;
        for (; reported < wanted.size() && done[reported]; ++reported)
            emit_stage(events, fmt::format("下载整合包模组 ({}/{})", wanted[reported].position, list.listed));
    });
    for (auto& failure : failures)
        if (failure) return tl::unexpected(std::move(*failure));
    return {};
}

// The document carries the folder's name as its id, as a renamed version does.
Result<void> name_document(const fs::path& version_dir, const std::string& name) {
    const fs::path document = version_dir / (name + ".json");
    ORVEL_TRY(text, files::read_text(document));
    ORVEL_TRY(doc, parse_json(text));
    if (!doc.is_object()) return fail("版本配置不是 JSON 对象");
    if (const std::string* id = text_member(doc, "id"); id != nullptr && *id == name) return {};
    doc["id"] = name;
    return files::write_atomic(document, dump_pretty(doc));
}

// Removes what this installation made: the new version's folder, and a folder of the plain game
// version that a loader installer left behind where there was none before.
void remove_partial_version(const fs::path& versions, const std::string& name) {
    std::error_code ec;
    fs::remove_all(versions / name, ec);
    install::dl_log(fmt::format("整合包安装失败，已移除未完成的版本: {}", name));
}

}  // namespace

Result<std::string> install_modpack(const CommandContext& services, const fs::path& pack_path,
                                    const std::string& custom_version_name, const PackLimits& limits) {
    const fs::path game_dir = services.state.game_dir();
    const fs::path versions = game_dir / "versions";
    ORVEL_TRY(info, parse_modpack_index(pack_path));
    if (info.mc_version.empty()) return fail("整合包未声明 Minecraft 版本");
    if (!files::is_plain_name(info.mc_version)) return fail(fmt::format("整合包声明的 Minecraft 版本不合法: {}", debug_quoted(info.mc_version)));
    ORVEL_TRY(name, final_version_name(custom_version_name, info.mc_version));
    // A folder of that name is the user's: detected before anything is installed, never written into.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(versions / name, ec))) return fail(fmt::format("名称 {} 已存在", name));

    ORVEL_TRY(pack, open_pack_archive(pack_path, limits));
    ORVEL_TRY(client, modrinth_client(services.timings.content));
    ORVEL_TRY(listed, listed_files(services, client, pack, info.format));
    const std::string overrides = overrides_prefix(pack, info.format);
    ORVEL_CHECK(check_zip_dir(pack, overrides));

    std::string loader_version;
    if (!info.loader.empty()) {
        ORVEL_TRY(resolved, resolve_loader_version(client, services.endpoints.content, info.mc_version, info.loader,
                                                   info.loader_version));
        loader_version = std::move(resolved);
    }
    install::dl_log(fmt::format("整合包 {}：MC {} / Loader {} {}", info.name, info.mc_version, info.loader, loader_version));

    const bool plain_game_existed = fs::exists(fs::symlink_status(versions / info.mc_version, ec));
    auto undo = [&](Error error) -> Result<std::string> {
        remove_partial_version(versions, name);
        if (!plain_game_existed && info.mc_version != name) fs::remove_all(versions / info.mc_version, ec);
        return tl::unexpected(std::move(error));
    };

    const install::DownloadConfig config{info.mc_version, info.name, info.loader.empty() ? "none" : info.loader,
                                         loader_version, false};
    const install::InstallServices install_services{services.state, services.events, services.endpoints, services.timings};
    if (auto installed = install::install_game(install_services, config, name); !installed)
        return undo(Error{fmt::format("安装游戏版本失败: {}", installed.error().message)});

    const fs::path version_dir = versions / name;
    if (auto fetched = fetch_pack_files(services.events, listed, version_dir, services.timings.install); !fetched) return undo(fetched.error());

    emit_stage(services.events, "解压整合包覆盖文件");
    if (auto extracted = extract_zip_dir(pack, overrides, version_dir); !extracted)
        return undo(extracted.error());

    if (name != info.mc_version) {
        install::dl_log(fmt::format("整合包安装到自定义版本名: {} → {}", info.mc_version, name));
        if (auto named = name_document(version_dir, name); !named) return undo(named.error());
    }
    emit_stage(services.events, "整合包安装完成");
    install::dl_log(fmt::format("整合包 {} 安装完成（版本名 {}）", info.name, name));
    return name;
}

}  // namespace orvel::content
