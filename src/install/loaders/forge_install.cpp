#include "install/loaders/forge_install.h"

#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "download/download_log.h"
#include "download/guarded_fetch.h"
#include "download/mirror_rewrite.h"
#include "install/loaders/installer_jar.h"
#include "install/loaders/installer_profile.h"
#include "install/loaders/legacy_install.h"
#include "install/loaders/processor_run.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/document_checks.h"
#include "version/paths.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

constexpr const char* MINIMAL_LAUNCHER_PROFILES = R"({"profiles":{},"settings":{},"version":3})";

// What tells the two loaders apart.
struct ForgeFamily {
    const char* name;       // in every text
    const char* file_stem;  // <stem>-<version>-installer.jar
};

constexpr ForgeFamily FORGE{"Forge", "forge"};
constexpr ForgeFamily NEOFORGE{"NeoForge", "neoforge"};

download::DownloadEnv installer_env(const LoaderJob& job) {
    download::DownloadEnv env = job.run.downloads;
    env.mirror_bases = {env.endpoints.mirror_base_1};
    return env;
}

fs::path installer_path(const LoaderJob& job, const ForgeFamily& family) {
    return job.game_dir / fmt::format("{}-{}-installer.jar", family.file_stem, job.loader_version);
}

// The installer's published checksum: the official `.sha1` first, then its place on the first mirror.
std::optional<std::string> fetch_published_sha1(const download::DownloadEnv& env, const std::string& installer_url) {
    const auto& t = env.timings;
    const std::string official = installer_url + ".sha1";
    for (const std::string& url : {official, download::rewrite_for_mirror(official, env.endpoints.mirror_base_1, env.endpoints)}) {
        auto fetched = download::fetch_body(env.client, url, {t.metadata_head, 0ms, t.metadata_body, &env.cancel}, t.metadata_total);
        if (fetched.kind != download::BodyFetch::Kind::ok) continue;
        if (auto sha1 = digest::sha1_text(fetched.body)) return sha1;
    }
    return std::nullopt;
}

// The installer at `url`, checked against its published checksum; the error is the cause alone.
Result<void> fetch_installer(const LoaderJob& job, const std::string& url, const fs::path& destination) {
    const download::DownloadEnv env = installer_env(job);
    auto sha1 = fetch_published_sha1(env, url);
    if (!sha1) {
        if (is_cancelled(job.run)) return fail(download::CANCELLED_MESSAGE);
        return fail(fmt::format("无法获取安装器发布的 SHA-1 校验值: {}.sha1", url));
    }
    return download::download_with_mirrors(env, {url, destination, sha1, false, std::nullopt});
}

// downloads.client_mappings of the game's document, which the base installation wrote.
std::optional<std::pair<std::string, std::string>> client_mappings(const LoaderJob& job) {
    auto text = files::read_text(version::document_path(job.game_dir, job.version_name));
    if (!text) return std::nullopt;
    auto document = parse_json(*text);
    if (!document) return std::nullopt;
    const Json* downloads = object_member(*document, "downloads");
    const Json* mappings = downloads != nullptr ? object_member(*downloads, "client_mappings") : nullptr;
    if (mappings == nullptr) return std::nullopt;
    const std::string* url = text_member(*mappings, "url", EmptyText::as_none);
    const std::string* sha1 = text_member(*mappings, "sha1", EmptyText::as_none);
    if (url == nullptr || sha1 == nullptr || !digest::is_sha1_text(ascii_lower(*sha1))) return std::nullopt;
    return std::make_pair(*url, *sha1);
}

// Everything after the installer has been fetched, the same for both loaders: the installer's own
// profile done by the launcher, as the installer would do it, without running the installer (most
// builds have no command line for a client install). When it fails, the version keeps the plain
// game's document, and what was made outside the version folder (the installer's file, the profile
// file made for the folder) is noted for a caller that undoes the installation.
Result<void> install_from_profile(const LoaderJob& job, const ForgeFamily& family, const fs::path& installer) {
    const download::DownloadEnv& env = job.run.downloads;
    std::error_code ec;
    if (is_cancelled(job.run)) {
        fs::remove(installer, ec);
        return fail(download::CANCELLED_MESSAGE);
    }
    bool made_profiles = false;
    auto note_leftovers = [&](Error error) -> Result<void> {
        if (job.leftovers == nullptr) return tl::unexpected(std::move(error));
        job.leftovers->push_back(installer);
        if (made_profiles) job.leftovers->push_back(job.game_dir / "launcher_profiles.json");
        return tl::unexpected(std::move(error));
    };

    emit_progress(env.events, stages::INSTALLER_RUN, family.name);
    auto archive = InstallerArchive::open(installer);
    if (!archive) return note_leftovers(archive.error());
    auto profile = read_installer_profile(*archive, family.name);
    if (!profile) return note_leftovers(profile.error());
    // An installer made for another game version would patch and merge into this one as if it fitted.
    const std::string& made_for = std::visit([](const auto& p) -> const std::string& { return p.minecraft; }, *profile);
    if (!made_for.empty() && made_for != job.version)
        return note_leftovers(Error{fmt::format("{} 安装器适用于 Minecraft {}，不是正在安装的 {}，已拒绝安装，请选择适用于 {} 的 {} 版本", family.name, made_for,
                                            job.version, job.version, family.name)});

    // Tools a player runs against the game folder by hand (the loaders' own installers among them)
    // refuse a folder without a launcher profile file; one already there is left exactly as it is.
    const fs::path profiles = job.game_dir / "launcher_profiles.json";
    if (!fs::exists(profiles, ec) || ec) {
        auto written = files::write_atomic(profiles, MINIMAL_LAUNCHER_PROFILES);
        if (!written) return note_leftovers(Error{fmt::format("创建 launcher_profiles.json 失败: {}", written.error().message)});
        made_profiles = true;
        env.log.note("已创建最小 launcher_profiles.json");
    }

    Json document;
    if (const auto* legacy = std::get_if<LegacyProfile>(&*profile)) {
        if (auto done = install_legacy_profile(*archive, *legacy, job.game_dir, family.name, env); !done)
            return note_leftovers(done.error());
        document = legacy->version_info;
    } else {
        const auto& modern = std::get<ProcessorProfile>(*profile);
        auto read = archive->read_json(modern.document_entry);
        if (!read) return note_leftovers(read.error());
        if (!read->is_object()) return note_leftovers(invalid_profile(family.name, modern.document_entry));
        document = std::move(*read);
        // The processors' own libraries are wanted only where there are processors to run.
        Json libraries = Json::array();
        if (const Json* own = array_member(document, "libraries")) libraries = *own;
        if (!modern.processors.empty())
            for (const auto& entry : modern.libraries) libraries.push_back(entry);
        if (auto fetched = predownload_installer_libs(*archive, libraries, job.game_dir, family.name, env); !fetched)
            return note_leftovers(fetched.error());
        if (!modern.processors.empty()) {
            const std::string java = processor_java(job.java);
            env.log.note(fmt::format("{} 处理器使用的 Java: {}", family.name, java));
            ProcessorRun run{*archive,
                             modern,
                             family.name,
                             java,
                             job.game_dir,
                             job.version_dir / (job.version_name + ".jar"),
                             job.version_dir / "downloads" / fmt::format("{}-installer-data", family.file_stem),
                             env,
                             client_mappings(job)};
            if (auto ran = run_processors(run); !ran) return note_leftovers(ran.error());
        }
    }
    // Java is handed the main class as a class, never as an option ("-javaagent:…", "-jar").
    if (const std::string* main_class = text_member(document, "mainClass"); main_class && !version::is_java_class_name(*main_class))
        return note_leftovers(invalid_profile(family.name, "mainClass: " + *main_class));
    // A version without all of its loader's libraries cannot start; saying so now beats a crash at launch.
    if (auto in_place = check_libraries_in_place(document, job.game_dir, family.name); !in_place)
        return note_leftovers(in_place.error());

    fs::remove(installer, ec);
    if (auto merged = merge_loader_document(job.version_dir, job.version_name, document, family.name, env.log); !merged)
        return note_leftovers(merged.error());
    return {};
}

// The loader version names the installer file in the game folder.
Result<void> check_loader_version(const LoaderJob& job) {
    if (!files::is_plain_name(job.loader_version)) return fail(fmt::format("无效的加载器版本: {}", job.loader_version));
    return {};
}

}  // namespace

Result<void> install_forge_loader(const LoaderJob& job) {
    if (is_cancelled(job.run)) return fail(download::CANCELLED_MESSAGE);
    ORVEL_CHECK(check_loader_version(job));
    emit_progress(job.run.downloads.events, stages::FORGE_INSTALLER, job.loader_version);
    const fs::path installer = installer_path(job, FORGE);
    const std::string url = fmt::format("{}/net/minecraftforge/forge/{}/forge-{}-installer.jar",
                                        job.run.downloads.endpoints.forge_maven, job.loader_version, job.loader_version);
    auto fetched = fetch_installer(job, url, installer);
    if (!fetched) return fail(fmt::format("下载 Forge 安装器失败: {}", fetched.error().message));
    return install_from_profile(job, FORGE, installer);
}

Result<void> install_neoforge_loader(const LoaderJob& job) {
    if (is_cancelled(job.run)) return fail(download::CANCELLED_MESSAGE);
    ORVEL_CHECK(check_loader_version(job));
    emit_progress(job.run.downloads.events, stages::NEOFORGE_INSTALLER, job.loader_version);
    const fs::path installer = installer_path(job, NEOFORGE);
    // NeoForge's builds for 1.20.1 ("1.20.1-47.1.106") were published under net.neoforged:forge.
    const bool legacy = job.loader_version.rfind(job.version + "-", 0) == 0;
    const char* artifact = legacy ? "forge" : "neoforge";
    // A version published only among the snapshots costs one failed try against the releases.
    std::optional<std::string> failure;
    for (const char* repository : {"releases", "snapshots"}) {
        const std::string url =
            fmt::format("{}/{}/net/neoforged/{}/{}/{}-{}-installer.jar", job.run.downloads.endpoints.neoforge_maven,
                        repository, artifact, job.loader_version, artifact, job.loader_version);
        job.run.downloads.log.note(fmt::format("尝试下载 NeoForge 安装器: {}", url));
        auto fetched = fetch_installer(job, url, installer);
        if (fetched) {
            failure.reset();
            break;
        }
        failure = fmt::format("{} ({})", fetched.error().message, repository);
    }
    if (failure) return fail(fmt::format("下载 NeoForge 安装器失败: {}", *failure));
    return install_from_profile(job, NEOFORGE, installer);
}

}  // namespace orvel::install
