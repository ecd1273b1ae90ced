#include "install/game_installation.h"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "download/download_log.h"
#include "download/mirror_rewrite.h"
#include "install/loaders/loader_stage.h"
#include "install/stages/assets.h"
#include "install/stages/libraries.h"
#include "install/stages/natives.h"
#include "install/stages/version_fetch.h"
#include "install/versions/local_versions.h"
#include "core/app_state.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/chain.h"
#include "version/paths.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

bool blank(const std::string& text) { return trim_space(text).empty(); }

Result<void> record_game_version(const fs::path& document_path, const std::string& game_version) {
    ORVEL_TRY(text, files::read_text(document_path));
    ORVEL_TRY(document, parse_sorted_json(text));
    if (!document.is_object()) return fail(fmt::format("版本配置不是 JSON 对象: {}", document_path.string()));
    document[version::GAME_VERSION_KEY] = game_version;
    return files::write_atomic(document_path, dump_pretty(document));
}

}  // namespace

Result<DownloadConfig> download_config_from_json(const Json& value) {
    static const char* KEYS[] = {"version", "displayName", "loader", "loaderVersion", "installFabricApi"};
    auto field = [&](int i) -> const Json* {
        if (value.is_array()) return i < static_cast<int>(value.size()) ? &value[i] : nullptr;
        return member(value, KEYS[i]);
    };
    if (!value.is_object() && !value.is_array()) return fail("invalid type: expected struct DownloadConfig");
    DownloadConfig config;
    std::string loader;
    std::string* texts[] = {&config.version, &config.display_name, &loader, &config.loader_version};
    for (int i = 0; i < 4; ++i) {
        const Json* v = field(i);
        if (v == nullptr) return missing_field(KEYS[i]);
        if (!v->is_string()) return wrong_field_type(KEYS[i], "a string");
        *texts[i] = v->get<std::string>();
    }
    if (loader != "none") {
        config.loader = parse_loader(loader);
        if (!config.loader) config.unsupported_loader = std::move(loader);
    }
    const Json* api = field(4);
    if (api == nullptr) return missing_field(KEYS[4]);
    if (!api->is_boolean()) return wrong_field_type(KEYS[4], "a boolean");
    config.install_fabric_api = api->get<bool>();
    return config;
}

std::string loader_text(const DownloadConfig& config) {
    if (config.unsupported_loader) return *config.unsupported_loader;
    return config.loader ? std::string(loader_name(*config.loader)) : "none";
}

Result<void> install_game(const InstallServices& services, const DownloadConfig& config) {
    return install_game(services, config, config.version);
}

namespace {

// The request's own faults, found before anything is made: a loader no installer answers to would
// leave a plain game reported as a loader's, and every outside name that becomes a path passes the
// plain-name check.
Result<void> check_request(const DownloadConfig& config, const std::string& folder_name) {
    if (config.unsupported_loader) return fail(fmt::format("不支持的模组加载器: {}", *config.unsupported_loader));
    if (config.loader && blank(config.loader_version)) return fail("请选择模组加载器版本后再下载");
    if (!files::is_plain_name(config.version)) return fail(fmt::format("未找到版本: {}", config.version));
    if (!files::is_plain_name(folder_name)) return fail(fmt::format("未找到版本: {}", folder_name));
    if (config.loader && !files::is_plain_name(config.loader_version))
        return fail(fmt::format("无效的加载器版本: {}", config.loader_version));
    return {};
}

void say_request(download::DownloadLog& log, const DownloadConfig& config) {
    log.say_line("========== 下载配置 ==========");
    log.say_line(fmt::format("版本: {}", config.version));
    log.say_line(fmt::format("显示名称: {}", config.display_name));
    log.say_line(fmt::format("Loader: {}", loader_text(config)));
    log.say_line(fmt::format("Loader版本: '{}'", config.loader_version));
    log.say_line(fmt::format("安装Fabric API: {}", config.install_fabric_api));
    log.say_line(std::string(30, '='));
}

// The version's folder, its downloads folder, which from now on holds this installation's log, and
// the game's working folders.
Result<fs::path> make_version_folder(Emitter& events, download::DownloadLog& log, const fs::path& game_dir,
                                     const std::string& folder_name) {
    const fs::path version_dir = version::version_folder(game_dir, folder_name);
    emit_progress(events, stages::VERSION_FOLDER);
    std::error_code ec;
    fs::create_directories(version_dir, ec);
    if (ec) return fail(ec.message());
    fs::create_directories(version_dir / "downloads", ec);
    if (ec) return fail(ec.message());

    const fs::path log_path = version_dir / "downloads" / "orvel.log";
    log.name_file(log_path);
    log.note(fmt::format("本次下载日志文件: {}", log_path.string()));
    for (const char* folder : version::WORKING_FOLDERS) fs::create_directories(version_dir / folder, ec);
    log.say_line(fmt::format("版本目录: {}", debug_quoted(version_dir.string())));
    log.say_line(fmt::format("最终版本名: {}", folder_name));
    return version_dir;
}

// The stages in order: the version document, the client file with the libraries' and the assets'
// passes, the natives, then the loader.
Result<void> run_stages(const InstallServices& services, const DownloadConfig& config, const StageContext& run) {
    emit_progress(run.downloads.events, stages::MANIFEST);
    run.downloads.log.note("开始获取版本清单...");
    ORVEL_TRY(entry, find_version(run));
    ORVEL_TRY(document, fetch_version_document(run, entry));
    ORVEL_CHECK(write_version_document(run, document));
    {
        // The libraries' and the assets' first passes run while the client file downloads, so the
        // three share the connections instead of taking turns; each stage still reports, waits and
        // decides in its turn, and the page sees its events in the same order. A stage that fails
        // halts the passes still running ahead of theirs before the installation ends.
        std::atomic<bool> halt{false};
        StageContext ahead = run;
        ahead.downloads.halt = &halt;
        LibraryPass libraries(ahead, document);
        AssetPass assets(ahead, document);
        struct HaltOnExit {
            std::atomic<bool>& flag;
            ~HaltOnExit() { flag.store(true, std::memory_order_release); }
        } halt_on_exit{halt};
        ORVEL_CHECK(download_client(run, document));
        ORVEL_CHECK(libraries.finish());
        ORVEL_CHECK(assets.finish());
    }
    ORVEL_CHECK(install_natives(run, document));

    if (!config.loader) return {};
    const std::string_view name = loader_name(*config.loader);
    emit_progress(run.downloads.events, stages::LOADER, name);
    LoaderJob job{run, services.java, config.version, run.version_name, run.game_dir, run.version_dir,
                  config.loader_version, config.install_fabric_api, services.leftovers};
    ORVEL_CHECK(run_loader_stage(*config.loader, job));
    const fs::path document_path = version::document_path(run.game_dir, run.version_name);
    std::error_code ec;
    if (!fs::exists(document_path, ec))
        return fail(fmt::format("{} 安装器未生成可启动的版本配置：{}", name, document_path.string()));
    return {};
}

}  // namespace

Result<void> install_game(const InstallServices& services, const DownloadConfig& config, const std::string& folder_name) {
    // A cancel requested before this installation started is forgotten.
    std::atomic<bool>& cancel = services.state.cancel_flag();
    if (services.forget_earlier_cancel) cancel.store(false, std::memory_order_release);
    Emitter& events = services.events;
    download::DownloadLog& log = services.log;

    log.note("download_game 命令已调用");
    log.note(fmt::format("配置: 版本={}, 名称={}, Loader={}, Loader版本='{}', FabricAPI={}", config.version,
                       config.display_name, loader_text(config), config.loader_version, config.install_fabric_api));
    emit_progress(events, stages::VERSION_INFO);
    log.note("已发出第一个进度事件: 获取版本信息");
    ORVEL_CHECK(check_request(config, folder_name));
    say_request(log, config);

    log.note("获取游戏目录...");
    emit_progress(events, stages::GAME_FOLDER);
    const fs::path game_dir = services.state.game_dir();
    log.note(fmt::format("游戏目录: {}", debug_quoted(game_dir.string())));
    ORVEL_TRY(version_dir, make_version_folder(events, log, game_dir, folder_name));

    const InstallEndpoints& endpoints = services.endpoints.install;
    const InstallTimings& timings = services.timings.install;
    log.say_line("创建网络客户端...");
    http::Client client(installation_client_options(timings));
    const StageContext run{
        download::DownloadEnv{client, endpoints, timings, download::installation_mirror_bases(endpoints), events, log, cancel},
        game_dir, version_dir, config.version, folder_name, config.loader};
    ORVEL_CHECK(run_stages(services, config, run));
    // A folder named otherwise keeps the game version in its document, where content lookups read it.
    if (folder_name != config.version)
        ORVEL_CHECK(record_game_version(version::document_path(game_dir, folder_name), config.version));
    emit_progress(events, stages::DONE);
    return {};
}

}  // namespace orvel::install
