/*
 * Installs Fabric into a version folder that already has its document. The service's profile is
 * fetched first, and everything after it is read from that JSON: the loader and intermediary jars,
 * then the library list, then the launch arguments. The version document is rewritten only after
 * those downloads have succeeded, and the Fabric API mod comes last. The parallel library download
 * takes its texts and repository addresses from a LoaderLibraries value, so it is not tied to
 * Fabric. Cancelling is polled between steps and reported with one common message.
 */
#include "install/loaders/fabric_install.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "download/guarded_fetch.h"
#include "download/parallel_pass.h"
#include "install/loaders/fabric_version_json.h"
#include "install/loaders/loader_versions.h"
#include "platform/http_status.h"
#include "platform/maven.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/library_place.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

constexpr const char* FABRIC_API_PROJECT = "P7dR8mSH";
constexpr std::ptrdiff_t LIBRARY_PERMITS = 16;

// Loader files go to the official repository first, then the first mirror base only.
download::DownloadEnv loader_env(const LoaderJob& job) {
    // A copy, so the narrower mirror list applies to the loader's files and the run's own list
    // stays as it was.
    download::DownloadEnv env = job.run.downloads;
    env.mirror_bases = {env.endpoints.mirror_base_1};
    return env;
}

bool cancelled(const LoaderJob& job) { return is_cancelled(job.run); }

// The profile from the first source that answers with a JSON document: the mirror first, then the
// Fabric metadata service. `suffix` after the loader's address: "" for the loader's answer,
// "/profile/json" for the launch profile the service builds from it.
Result<Json> fetch_profile(const LoaderJob& job, const std::string& suffix = "") {
    const auto& e = job.run.downloads.endpoints;
    const auto& t = job.run.downloads.timings;
    // For game 1.20.1, loader 0.15.0 and the profile suffix this gives
    // /v2/versions/loader/1.20.1/0.15.0/profile/json. Nothing is escaped here, so the caller must
    // have checked both versions.
    const std::string path = "/v2/versions/loader/" + job.version + "/" + job.loader_version + suffix;
    for (const std::string& base : {e.mirror_base_1 + "/fabric-meta", e.fabric_meta}) {
        if (cancelled(job)) return fail(download::CANCELLED_MESSAGE);
        const std::string url = base + path;
        job.run.downloads.log.say(fmt::format("尝试获取 Fabric 元数据: {}\n", url));
        auto fetched = download::fetch_body(job.run.downloads.client, url, {t.metadata_head, 0ms, t.metadata_body, &job.run.downloads.cancel},
                                  t.metadata_total);
        using K = download::BodyFetch::Kind;
        // An HTTP error status or a failed transfer is logged and passes the turn to the next
        // source; neither ends the installation by itself.
        if (fetched.kind == K::status) {
            job.run.downloads.log.say(fmt::format("Fabric 元数据 HTTP 错误: {} - {}\n", base, http::status_text(fetched.status)));
            continue;
        }
        if (fetched.kind != K::ok) {
            job.run.downloads.log.say(fmt::format("获取 Fabric 元数据失败: {} - {}\n", base, fetched.error.empty() ? "请求超时" : fetched.error));
            continue;
        }
        auto profile = parse_json(fetched.body);
        // An answer that is not JSON counts as a failed source too, for example an HTML page sent
        // with a success status.
        if (!profile) continue;
        job.run.downloads.log.say(fmt::format("获取 Fabric 元数据成功: {}\n", base));
        return std::move(*profile);
    }
    // A cancel during the last fetch ends the loop like any failed fetch; asking again here keeps
    // it from being reported as unreachable sources.
    if (cancelled(job)) return fail(download::CANCELLED_MESSAGE);
    return fail("所有镜像源均无法获取 Fabric 元数据");
}

// The `client` entries, then the `common` ones, of the newer form; the list itself of the older.
std::vector<Json> library_list(const Json& meta) {
    std::vector<Json> out;
    const Json* libraries = member(meta, "libraries");
    if (libraries == nullptr) return out;
    auto take = [&](const Json* list) {
        if (list != nullptr && list->is_array())
            for (const auto& entry : *list) out.push_back(entry);
    };
    // Client entries keep their place ahead of the common ones. A missing or non-array list adds
    // nothing, so a malformed profile yields fewer entries, not an error.
    if (libraries->is_object()) {
        take(member(*libraries, "client"));
        take(member(*libraries, "common"));
    } else {
        take(libraries);
    }
    return out;
}

struct LibraryFile {
    std::string url;
    fs::path destination;
};

// One of the jars the profile names outside its library lists (the loader, its mappings) into
// `libraries`, from the Fabric repository, checked against the `.sha1` published beside it; a file
// already there is kept. A coordinate without a Maven path is passed over silently. `name` names the
// jar in the lines ("fabric-loader 本体"); a failure is the download's own message, which the caller
// words.
Result<void> fetch_own_jar(const LoaderJob& job, const download::DownloadEnv& env, const std::string& coordinate, const char* name) {
    auto path = fabric_maven_path(coordinate);
    if (!path) return {};
    const fs::path destination = job.game_dir / "libraries" / *path;
    std::error_code ec;
    // With an error code the check does not throw; if the path cannot be examined it answers false
    // and the download is tried.
    if (fs::exists(destination, ec)) {
        env.log.say(fmt::format("{}已存在: {}\n", name, destination.string()));
        return {};
    }
    env.log.say(fmt::format("下载 {}: {}\n", name, *path));
    const std::string url = fabric_library_url(env.endpoints.fabric_maven, *path);
    auto got = download::download_with_mirrors(env, {url, destination, std::nullopt, true, std::nullopt});
    if (!got) {
        env.log.say(fmt::format("{}下载失败: {} - {}\n", name, url, got.error().message));
        return got;
    }
    return {};
}

}  // namespace

// Works in two passes: a parallel one that collects failures instead of stopping at them, then a
// sequential retry of just those files. `done` must rise once for every entry, whether skipped,
// fetched, failed or cancelled, because the wait ends when it reaches `total`. An empty list
// therefore finishes at once.
Result<void> download_loader_libraries(const LoaderJob& job, const download::DownloadEnv& env, const std::vector<Json>& list,
                                   const LoaderLibraries& family) {
    const auto& t = env.timings;
    const std::size_t total = list.size();
    std::atomic<std::size_t> done{0};
    std::mutex failed_mutex;  // guards failed
    std::vector<LibraryFile> failed;

    // Declared after the counter, the mutex and the failed list, which its tasks use by reference,
    // so it is destroyed before them.
    download::ParallelPass pass(LIBRARY_PERMITS);
    std::size_t last = 0;
    download::Reporter reporter(t.reporter_period, [&] {
        if (done.load() >= total || cancelled(job)) return false;
        // `last` holds the count sent most recently, so an unchanged count sends nothing: ticks
        // that see 10, 10 and 13 of 40 produce two events. Once all entries are done or a cancel
        // is set, the callback returns false.
        std::size_t count = done.load();
        if (count != last) {
            emit_progress(env.events, family.count_stage, count, total);
            last = count;
        }
        return true;
    });

    for (const auto& entry : list) {
        // Where the launch looks for it, as it reads the same entry.
        const std::optional<std::string> path = version::library_relative_path(entry);
        // An entry without a library path has nothing to fetch, but it still has to be counted or
        // the wait would never reach `total`.
        if (!path) {
            ++done;
            continue;
        }
        LibraryFile file{"", job.game_dir / "libraries" / *path};
        std::error_code ec;
        if (fs::exists(file.destination, ec)) {
            ++done;
            continue;
        }
        file.url = fabric_library_url(family.library_base(entry), *path);
        // `file` is captured by value because it belongs to this turn of the loop, while the task
        // may run after the next one has begun. Everything else is captured by reference and
        // outlives the turn.
        bool started = pass.start(
            [&, file] {
                // After a cancel, tasks already queued skip their download but still raise the
                // counter, so they drain quickly.
                if (!cancelled(job)) {
                    auto got = download::download_with_mirrors(env, {file.url, file.destination, std::nullopt, true, std::nullopt});
                    if (!got) {
                        env.log.say(fmt::format("{} 库下载失败: {} - {}\n", family.name, file.url, got.error().message));
                        std::lock_guard lock(failed_mutex);
                        failed.push_back(file);
                    }
                }
                ++done;
            },
            env.cancel, t.pass_poll);
        // The refused entry is not counted, so `done` stays below `total` and the wait below ends
        // through the cancel flag.
        if (!started) break;
    }

    if (!pass.wait_until([&] { return done.load() >= total; }, env.cancel, t.pass_poll)) {
        env.log.say(fmt::format("下载已取消，终止等待 {} 依赖库下载\n", family.name));
        reporter.stop();
        return fail(download::CANCELLED_MESSAGE);
    }
    // The counter rises inside a task, just before it returns, so a full count does not yet mean
    // that the tasks have ended.
    pass.join();
    reporter.stop();
    // A full count does not prove that the files are there, since cancelled tasks count as well.
    // Without this check a late cancel could pass for success.
    if (cancelled(job)) return fail(download::CANCELLED_MESSAGE);

    std::vector<LibraryFile> retry;
    {
        std::lock_guard lock(failed_mutex);
        retry = failed;
    }
    if (retry.empty()) return {};
    env.log.say(fmt::format("有 {} 个 {} 库下载失败，开始重试...\n", retry.size(), family.name));
    std::size_t missing = 0;
    // One at a time, and a second failure does not end the loop, so the message gives the full
    // number still absent: with 5 failures of which 3 now succeed, it names 2.
    for (const auto& file : retry) {
        if (cancelled(job)) return fail(download::CANCELLED_MESSAGE);
        auto got = download::download_with_mirrors(env, {file.url, file.destination, std::nullopt, true, std::nullopt});
        if (!got) {
            env.log.say(fmt::format("{} 库重试仍失败: {} - {}\n", family.name, file.url, got.error().message));
            ++missing;
        }
    }
    // A version without all of its loader's libraries cannot start; saying so now beats a crash at launch.
    if (missing != 0)
        return fail(fmt::format("仍有 {} 个 {} 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试", missing, family.name));
    return {};
}

std::optional<std::string> fabric_maven_path(const std::string& coordinate) {
    auto parsed = MavenCoordinate::parse(coordinate);
    // A fourth part, such as a classifier in group:artifact:version:natives, makes the coordinate
    // unusable here.
    if (!parsed || parsed->pieces != 3) return std::nullopt;
    std::string path = parsed->relative_path();
    // The path is later joined to the libraries folder, so each segment is checked on its own. A
    // group written as a..b would give a//b, whose empty segment is refused.
    for (const auto segment : split_on(path, '/'))
        if (!files::is_plain_name(segment)) return std::nullopt;
    return path;
}

// The comparison ignores trailing slashes, so an address matches with or without one. It is made
// against the public addresses because those are what profiles contain, and the configured
// repository is what gets returned. An address that matches neither is returned exactly as the
// entry spells it.
std::string library_base_of(const Json& entry, const InstallEndpoints& endpoints, const std::string& fallback) {
    const std::string* url = text_member(entry, "url");
    if (url == nullptr) return fallback;
    auto bare = [](std::string text) {
        while (!text.empty() && text.back() == '/') text.pop_back();
        return text;
    };
    const InstallEndpoints& public_endpoints = production_endpoints().install;
    const std::string base = bare(*url);
    if (base == bare(public_endpoints.fabric_maven)) return endpoints.fabric_maven + "/";
    if (base == bare(public_endpoints.quilt_maven)) return endpoints.quilt_maven + "/";
    return *url;
}

// A base ending in two slashes and the path a/b.jar are joined by a single slash, so callers may
// pass bases with or without one.
std::string fabric_library_url(const std::string& base, const std::string& path) {
    std::string trimmed = base;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    return trimmed + "/" + path;
}

// The order matters: up to the rewrite of the version document, a failure or cancel returns with
// that document untouched, leaving at most extra files in the shared libraries folder. Both
// versions are checked before the first request because they become part of its address.
Result<void> install_fabric_loader(const LoaderJob& job) {
    Emitter& events = job.run.downloads.events;
    if (cancelled(job)) return fail(download::CANCELLED_MESSAGE);
    // Both versions go into the profile's address unescaped.
    if (!files::is_plain_name(job.loader_version)) return fail(fmt::format("无效的加载器版本: {}", job.loader_version));
    if (!files::is_plain_name(job.version)) return fail(fmt::format("未找到版本: {}", job.version));
    emit_progress(events, stages::FABRIC_PROFILE);
    ORVEL_TRY(profile, fetch_profile(job));
    emit_progress(events, stages::FABRIC_LIBRARIES);
    const Json* meta = object_member(profile, "launcherMeta");
    // The library list hangs on this object, so a profile without it is refused before any jar is
    // fetched.
    if (meta == nullptr) return fail("缺少 launcherMeta");

    const Json* loader = member(profile, "loader");
    const std::string coordinate = loader != nullptr ? text_or_empty(*loader, "maven") : std::string();
    const download::DownloadEnv env = loader_env(job);
    if (auto got = fetch_own_jar(job, env, coordinate, "fabric-loader 本体"); !got)
        return fail(fmt::format("下载 fabric-loader 失败: {}", got.error().message));

    // The loader maps the game's names for its mods through the intermediary mappings, which the
    // service names beside the loader, never among launcherMeta's libraries: without that jar on the
    // class path the game starts, but no mod loads.
    std::string intermediary;
    if (const Json* mappings = member(profile, "intermediary")) intermediary = text_or_empty(*mappings, "maven");
    // An absent or malformed coordinate only costs a warning, since the game itself can still
    // start. A valid one whose jar cannot be downloaded stops the installation.
    if (intermediary.empty()) {
        env.log.say("警告: Fabric 元数据未给出 intermediary，版本中不会加入映射库，模组可能无法加载\n");
    } else if (!fabric_maven_path(intermediary)) {
        env.log.say(fmt::format("警告: Fabric 元数据中的 intermediary 坐标无效，已忽略: {}\n", intermediary));
        // Cleared so that the document is not given a library whose jar was never fetched.
        intermediary.clear();
    } else if (auto got = fetch_own_jar(job, env, intermediary, "intermediary 映射"); !got) {
        return fail(fmt::format("下载 intermediary 失败: {}", got.error().message));
    }

    auto libraries = library_list(*meta);
    // Entries that name no repository fall back to the configured Fabric one. The lambda refers to
    // `env`, which lives until this function returns.
    const LoaderLibraries family{"Fabric", stages::FABRIC_LIBRARY_COUNT, [&](const Json& entry) {
                                     return library_base_of(entry, env.endpoints, env.endpoints.fabric_maven + "/");
                                 }};
    if (!libraries.empty()) ORVEL_CHECK(download_loader_libraries(job, env, libraries, family));

    emit_progress(events, stages::FABRIC_DOCUMENT);
    // The loader's answer carries no launch arguments; the launch profile the service builds from it
    // does (-DFabricMcEmu, which tools read to find the game's own main class), as Fabric's installer
    // writes them. A service that cannot give it leaves the version without them, as before.
    if (object_member(*meta, "arguments") == nullptr) {
        // Asked for only when the first answer lacks arguments, so arguments already present are
        // kept and the second request is saved.
        auto launch_profile = fetch_profile(job, "/profile/json");
        const Json* arguments = launch_profile ? object_member(*launch_profile, "arguments") : nullptr;
        if (arguments != nullptr)
            profile["launcherMeta"]["arguments"] = *arguments;
        else
            env.log.say("警告: 未获取到 Fabric 启动配置，版本中不会加入其启动参数\n");
    }
    // An empty `intermediary` tells the rewrite that there is no mapping library to add.
    ORVEL_CHECK(modify_version_json_for_fabric(job.version_dir, job.version_name, profile, coordinate,
                                               env.endpoints.fabric_maven, env.log, intermediary));
    // Runs once the loader is in the document; its failure still fails the whole installation.
    if (job.install_fabric_api) ORVEL_CHECK(install_fabric_api_mod(job));
    return {};
}

Result<void> install_fabric_api_mod(const LoaderJob& job) {
    Emitter& events = job.run.downloads.events;
    const download::DownloadEnv env = loader_env(job);
    emit_progress(events, stages::FABRIC_API);
    emit_progress(events, stages::FABRIC_API_LOOKUP);

    http::Request request;
    // Modrinth takes both filters as JSON arrays, with the quotes written as %22: 1.20.1 becomes
    // [%221.20.1%22]. The version is inserted unescaped, which relies on the plain-name check in
    // install_fabric_loader.
    request.url = fmt::format("{}/v2/project/{}/version?game_versions=[%22{}%22]&loaders=[%22fabric%22]",
                              env.endpoints.modrinth_api, FABRIC_API_PROJECT, job.version);
    request.total_limit = env.timings.metadata_total;
    request.cancel = &env.cancel;
    auto response = env.client.send(request);
    if (!response) return fail(fmt::format("获取 Fabric API 版本失败: {}", response.error().message));
    auto list = parse_json(response->body);
    if (!list) return fail(fmt::format("解析 Fabric API 版本失败: {}", list.error().message));
    if (!list->is_array()) return fail("无效的版本列表格式");
    // An empty list is a valid answer meaning that nothing is published for this game version, so
    // it gets its own message.
    if (list->empty()) return fail(fmt::format("未找到适用于 Minecraft {} 的 Fabric API 版本", job.version));

    const Json& chosen = list->front();
    const std::string* number = text_member(chosen, "version_number");
    if (number == nullptr) return fail("缺少版本号");
    const Json* files_list = array_member(chosen, "files");
    if (files_list == nullptr) return fail("缺少文件列表");
    if (files_list->empty()) return fail("未找到下载文件");
    // The first file is the default, and the first one whose `primary` is a true boolean replaces
    // it. With a sources jar listed first and the primary jar second, the second is taken.
    const Json* file = &files_list->front();
    for (const auto& candidate : *files_list) {
        const Json* primary = member(candidate, "primary");
        if (primary != nullptr && primary->is_boolean() && primary->get<bool>()) {
            file = &candidate;
            break;
        }
    }
    const std::string* url = text_member(*file, "url");
    if (url == nullptr) return fail("缺少下载 URL");
    const std::string* filename = text_member(*file, "filename");
    // The name comes from the service and is joined to the mods folder, so one holding a path
    // could place the file elsewhere.
    if (filename == nullptr || !files::is_plain_name(*filename)) return fail("缺少文件名");
    std::optional<std::string> sha1;
    if (const Json* hashes = member(*file, "hashes"))
        if (const std::string* value = text_member(*hashes, "sha1", EmptyText::as_none)) sha1 = ascii_lower(*value);

    emit_progress(events, stages::FABRIC_API_FILE, *number);
    const fs::path mods = job.version_dir / "mods";
    std::error_code ec;
    // A folder that already exists is not an error here, so installing again into the same version
    // works.
    fs::create_directories(mods, ec);
    if (ec) return fail(ec.message());
    // The expected hash comes from the listing here, whereas the loader's libraries pass none and
    // rely on the `.sha1` beside the file.
    auto got = download::download_with_mirrors(env, {*url, mods / *filename, sha1, false, std::nullopt});
    if (!got) return fail(fmt::format("下载 Fabric API 失败: {}", got.error().message));
    return {};
}

}  // namespace orvel::install
