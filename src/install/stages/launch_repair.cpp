/*
 * Brings back the files a launch found missing, and builds the configs that install a version or
 * its parent again. The repair derives its download jobs from the request's document: the client
 * file, asset index and logging file are fetched as the loop meets them, libraries are gathered
 * and fetched in parallel afterwards, and natives come last. A failed download does not stop the
 * remaining files; the first failure recorded becomes the result. The two config builders download
 * nothing and give no value when the version does not qualify. launch_repair bundles all three as
 * callbacks.
 */
#include "install/stages/launch_repair.h"

#include <atomic>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "download/mirror_rewrite.h"
#include "download/parallel_pass.h"
#include "install/stages/assets.h"
#include "install/stages/libraries.h"
#include "install/stages/natives.h"
#include "install/stages/version_fetch.h"
#include "install/versions/local_versions.h"
#include "platform/fs.h"
#include "platform/maven.h"
#include "platform/safe_path.h"
#include "version/chain.h"
#include "version/paths.h"
#include "version/rules.h"

namespace orvel::install {

namespace fs = std::filesystem;
using launch::FileRole;

namespace {

// Libraries fetched side by side: a repair usually misses a few, a folder wiped by hand all of them.
constexpr std::ptrdiff_t LIBRARY_LANES = 8;

// The value that follows `flag` in the document's arguments.game.
std::optional<std::string> game_argument_after(const Json& document, std::string_view flag) {
    const Json* arguments = object_member(document, "arguments");
    const Json* game = arguments ? array_member(*arguments, "game") : nullptr;
    if (game == nullptr) return std::nullopt;
    // The bound i + 1 < size leaves room for a value, so a flag in last place finds none and an
    // empty list is not indexed. With "--fml.mcVersion" followed by "1.20.1" the answer is 1.20.1;
    // entries that are not strings are passed over.
    for (std::size_t i = 0; i + 1 < game->size(); ++i)
        if ((*game)[i].is_string() && (*game)[i] == flag && (*game)[i + 1].is_string()) return (*game)[i + 1].get<std::string>();
    return std::nullopt;
}

// The version of the first library named group:artifact (any classifier).
std::optional<std::string> library_version(const Json& document, std::string_view group, std::string_view artifact) {
    const Json* libraries = array_member(document, "libraries");
    if (libraries == nullptr) return std::nullopt;
    for (const Json& library : *libraries) {
        const std::string* name = text_member(library, "name");
        if (name == nullptr) continue;
        // A name that does not parse is passed over. Asked for net.fabricmc and fabric-loader, the
        // name net.fabricmc:fabric-loader:0.15.0 gives 0.15.0.
        auto coordinate = MavenCoordinate::parse(*name);
        if (coordinate && coordinate->group == group && coordinate->artifact == artifact) return coordinate->version;
    }
    return std::nullopt;
}

// The loader version the loader stage is asked for, as the version's document shows it.
std::optional<std::string> loader_version_of(const Json& document, Loader loader) {
    const auto mc = game_argument_after(document, "--fml.mcVersion");
    switch (loader) {
        case Loader::fabric: return library_version(document, "net.fabricmc", "fabric-loader");
        case Loader::quilt: return library_version(document, "org.quiltmc", "quilt-loader");
        case Loader::neoforge:
            if (auto version = game_argument_after(document, "--fml.neoForgeVersion")) return version;
            // NeoForge's first builds (1.20.1) still called themselves forge, versioned <game>-<build>.
            if (auto build = game_argument_after(document, "--fml.forgeVersion"); build && mc) return *mc + "-" + *build;
            return library_version(document, "net.neoforged", "neoforge");
        case Loader::forge: break;
    }
    // The forge case breaks out to here. Game version 1.20.1 and build 47.2.0 give 1.20.1-47.2.0;
    // if either argument is missing, the forge library's own version is taken unchanged.
    if (auto build = game_argument_after(document, "--fml.forgeVersion"); build && mc) return *mc + "-" + *build;
    return library_version(document, "net.minecraftforge", "forge");
}

}  // namespace

Result<void> repair_launch_files(const RepairServices& services, const launch::RepairRequest& request) {
    // The stages read SortedJson while the request carries Json, so the document goes through text
    // once. A parse error ends the repair before any download.
    auto document = parse_sorted_json(dump_compact(request.document));
    if (!document) return tl::unexpected(document.error());
    const InstallEndpoints& endpoints = services.endpoints.install;
    const InstallTimings& timings = services.timings.install;
    http::Client client(installation_client_options(timings));
    // A launch is not an installation: the page's cancel of a download does not stop its repair.
    const std::atomic<bool> not_cancelled{false};
    StageContext run{download::DownloadEnv{client, endpoints, timings, download::installation_mirror_bases(endpoints), services.events,
                                 services.log, not_cancelled},
                     request.game_dir,
                     request.version_dir,
                     request.version_name,
                     request.version_name,
                     std::nullopt};
    services.log.note(fmt::format("启动前补全 {} 个缺失的游戏文件: {}", request.missing.size(), request.version_name));

    std::mutex failure_mutex;  // guards failure
    std::optional<Error> failure;
    // Logs each failure but keeps only the first. The library lanes call this concurrently, hence
    // the lock around failure.
    auto note = [&](const Result<void>& done, const fs::path& file) {
        if (done) return;
        services.log.say(fmt::format("补全失败: {} - {}\n", file.string(), done.error().message));
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = done.error();
    };

    // The libraries' downloads by where they go, as the libraries stage makes them.
    std::map<fs::path, download::MirrorJob> library_jobs;
    // Keys are normalised so that a/./b and a/b meet in the lookup below, and emplace keeps the
    // first entry for a destination. Entries that yield no job, such as those for another system,
    // are left out.
    if (const SortedJson* libraries = array_member(*document, "libraries"))
        for (const auto& entry : *libraries)
            if (auto job = library_download(run, entry)) library_jobs.emplace(job->destination.lexically_normal(), *job);

    std::vector<download::MirrorJob> libraries;
    bool natives = false;
    for (const auto& file : request.missing) {
        switch (file.role) {
            case FileRole::client: {
                auto job = client_job(run, *document, file.path);
                note(job ? download::download_with_mirrors(run.downloads, *job) : Result<void>(tl::unexpected(job.error())), file.path);
                break;
            }
            case FileRole::library: {
                auto found = library_jobs.find(file.path.lexically_normal());
                // A missing library without a job is recorded as a failure instead of being
                // skipped, so the launch does not take the repair as complete.
                if (found == library_jobs.end())
                    note(fail(fmt::format("没有可下载的地址: {}", file.path.string())), file.path);
                else
                    libraries.push_back(found->second);
                break;
            }
            // Both roles only set a flag: one fetch and unpack after the loop serves them all,
            // however many are missing.
            case FileRole::natives_archive:
            case FileRole::natives_folder: natives = true; break;
            case FileRole::asset_index: note(store_asset_index(run, *document), file.path); break;
            case FileRole::logging: {
                auto job = logging_job(run, *document);
                // The job must lead to the very file the launch missed; fetching to another
                // destination would report success with that file still absent.
                if (job && job->destination.lexically_normal() == file.path.lexically_normal())
                    note(download::download_with_mirrors(run.downloads, *job), file.path);
                else
                    note(fail(fmt::format("没有可下载的地址: {}", file.path.string())), file.path);
                break;
            }
        }
    }
    download::parallel_for(libraries.size(), LIBRARY_LANES, [&](std::size_t i) {
        note(download::download_with_mirrors(run.downloads, libraries[i]), libraries[i].destination);
    });
    // Missing archives are fetched and every archive unpacked again, so the natives folder is whole.
    if (natives) note(fetch_and_unpack_natives(run, *document), request.version_dir / "natives");
    // Read without the lock, since the library lanes have ended by now.
    if (failure) return tl::unexpected(*failure);
    return {};
}

std::optional<Json> reinstall_request(const fs::path& game_dir, const std::string& version_name) {
    // The name becomes part of a path, so it is checked before anything is read from disk.
    if (!files::is_plain_name(version_name)) return std::nullopt;
    auto text = files::read_text(version::document_path(game_dir, version_name));
    if (!text) return std::nullopt;
    auto document = parse_json(*text);
    if (!document || !document->is_object()) return std::nullopt;
    if (text_member(*document, "inheritsFrom") != nullptr) return std::nullopt;
    // An installation goes into the folder named after the game version it installs.
    if (auto recorded = version::recorded_game_version(*document); recorded && *recorded != version_name) return std::nullopt;
    // No loader is a valid case and gives "none" with an empty version. A loader whose version
    // cannot be found, or is no plain name, gives no request at all.
    const std::optional<Loader> loader = document_loader(*document);
    std::string loader_version;
    if (loader) {
        auto version = loader_version_of(*document, *loader);
        if (!version || !files::is_plain_name(*version)) return std::nullopt;
        loader_version = *version;
    }
    return Json{{"version", version_name},
                {"displayName", version_name},
                {"loader", loader ? std::string(loader_name(*loader)) : "none"},
                {"loaderVersion", loader_version},
                {"installFabricApi", false}};
}

std::optional<Json> parent_install_request(const fs::path& game_dir, const std::string& parent) {
    if (!files::is_plain_name(parent)) return std::nullopt;
    std::error_code ec;
    // An error from the existence check also gives no request, so an install is offered only when
    // the document is known to be absent.
    if (fs::exists(version::document_path(game_dir, parent), ec) || ec) return std::nullopt;
    return Json{{"version", parent}, {"displayName", parent}, {"loader", "none"}, {"loaderVersion", ""}, {"installFabricApi", false}};
}

launch::LaunchRepair launch_repair(const RepairServices& services) {
    // The lambda copies services, but its members are references: the emitter, endpoints, timings
    // and log must outlive the returned callbacks.
    return launch::LaunchRepair{
        .fetch = [services](const launch::RepairRequest& request) { return repair_launch_files(services, request); },
        .reinstall = reinstall_request,
        .install_parent = parent_install_request,
    };
}

}  // namespace orvel::install
