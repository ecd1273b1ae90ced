#include "launch/game_process.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "launch/java_choice.h"
#include "launch/launch_arguments.h"
#include "launch/launch_files.h"
#include "launch/launch_version.h"
#include "launch/log4j_guard.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/window_list.h"
#include "version/chain.h"
#include "version/paths.h"

namespace orvel::launch {


namespace {

namespace fs = std::filesystem;

constexpr const char* JAVA_HINT = "请先安装 Java（26.2 需要 JDK 25，1.20~1.21 需要 JDK 21），或在设置中手动指定 Java 路径";

// Hands whole lines on to the real sink with the secret replaced by "***", so that no diagnostic
// line, whoever says it, shows the access token. A line said in pieces is masked whole: a secret cut
// between two pieces is still found.
class MaskingDiagnostics final : public Diagnostics {
public:
    MaskingDiagnostics(Diagnostics& sink, std::string secret) : sink_(sink), secret_(std::move(secret)) {}
    ~MaskingDiagnostics() override { flush(); }

    void say(std::string_view text) override {
        std::lock_guard lock(mutex_);
        pending_.append(text);
        const auto last = pending_.rfind('\n');
        if (last == std::string::npos) return;
        sink_.say(masked(pending_.substr(0, last + 1)));
        pending_.erase(0, last + 1);
    }
    // What is left of an unfinished line.
    void flush() {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        sink_.say(masked(std::move(pending_)));
        pending_.clear();
    }

private:
    std::string masked(std::string text) const {
        return secret_.empty() ? text : replace_all(std::move(text), secret_, "***");
    }
    Diagnostics& sink_;
    std::string secret_;  // empty: nothing to mask
    std::mutex mutex_;    // guards pending_
    std::string pending_;
};

std::string list_text(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_quoted(items[i]);
    }
    return out + "]";
}

std::string command_text(const std::vector<std::string>& argv) {
    std::string out;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) out += ' ';
        out += argv[i];
    }
    return out;
}

bool path_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void emit_status(Emitter& events, Json payload) {
    try {
        events.emit("launch-status", payload);
    } catch (...) {
        // A page that cannot be reached does not change the game.
    }
}

// What the two watchers of one game share.
struct GameWatch {
    int pid = 0;
    Emitter* events = nullptr;
    LaunchTimings timings;
    std::function<bool(int)> has_window;
    std::shared_ptr<GameSlot> game;
    std::chrono::steady_clock::time_point started;

    std::mutex mutex;  // guards alive, announcing, announced, timer; never held across an emit
    std::condition_variable announce_done;
    bool alive = true;
    bool announcing = false;  // "游戏已启动" is being sent
    bool announced = false;
    std::shared_ptr<runtime::TimerHandle> timer;
};

// One look of the window watcher; true when it has finished.
bool window_tick(GameWatch& watch) {
    {
        std::lock_guard lock(watch.mutex);
        if (!watch.alive || watch.announced) return true;
    }
    bool shown = watch.has_window(watch.pid);
    bool late = std::chrono::steady_clock::now() - watch.started >= watch.timings.window_limit;
    {
        std::lock_guard lock(watch.mutex);
        if (!watch.alive || watch.announced) return true;
        if (!shown && !late) return false;
        watch.announcing = true;
    }
    emit_status(*watch.events, {{"stage", "游戏已启动"}, {"pid", static_cast<std::uint32_t>(watch.pid)}});
    {
        std::lock_guard lock(watch.mutex);
        watch.announcing = false;
        watch.announced = true;
    }
    watch.announce_done.notify_all();
    return true;
}

void start_window_watcher(const std::shared_ptr<GameWatch>& watch) {
    std::lock_guard lock(watch->mutex);
    watch->timer = runtime::every(watch->timings.window_poll, [watch] {
        if (!window_tick(*watch)) return;
        std::shared_ptr<runtime::TimerHandle> timer;
        {
            std::lock_guard lock(watch->mutex);
            timer = std::move(watch->timer);
        }
        if (timer) timer->cancel();
    });
}

// Waits on this one process (never a process-wide child handler) and reports how it ended.
void watch_game_exit(process::Child& child, GameWatch& watch) {
    auto waited = child.wait();

    std::shared_ptr<runtime::TimerHandle> timer;
    {
        std::unique_lock lock(watch.mutex);
        watch.alive = false;
        // A "游戏已启动" already on its way reaches the page before the exit.
        watch.announce_done.wait(lock, [&] { return !watch.announcing; });
        timer = std::move(watch.timer);
    }
    if (timer) timer->cancel();
    watch.game->running.store(false, std::memory_order_release);

    if (!waited) {
        emit_status(*watch.events, {{"stage", "游戏异常退出"}, {"error", waited.error().message}});
        return;
    }
    int exit_code = child.exit_signal() ? -1 : *waited;
    emit_status(*watch.events, {{"stage", "游戏已退出"}, {"exit_code", exit_code}});
}

// A version that stands on one not installed: the page is told how to install that one, as it is
// told how to install a version again when files are missing.
void offer_missing_parent(const LaunchEnvironment& env, const fs::path& game_dir, const std::string& version) {
    if (!env.repair.install_parent) return;
    auto chain = orvel::version::read_version_chain(game_dir, version);
    if (!chain || !chain->fault || !chain->fault->missing_parent) return;
    if (auto install = env.repair.install_parent(game_dir, *chain->fault->missing_parent))
        emit_status(env.events, {{"reinstall", std::move(*install)}, {"missingParent", *chain->fault->missing_parent}});
}

}  // namespace

bool pid_has_visible_window(int pid) { return !window_list::top_level_windows(pid).empty(); }

std::string newer_java_notice(const std::string& version_name, std::uint32_t need, std::uint32_t major) {
    return fmt::format("版本 {} 更适合 Java {}，未找到，已改用 Java {} 启动", version_name, need, major);
}

Result<ChosenJava> choose_java(const std::optional<std::string>& requested, const AppConfig& config,
                                const LaunchVersionInfo& info, const std::function<std::vector<std::string>()>& find_java,
                                Diagnostics& log) {
    const std::uint32_t need = info.java_major;
    log.say_line(fmt::format("需要的 Java 主版本: {}", need));
    const std::optional<std::string>& chosen = requested ? requested : config.java_path;
    if (chosen) {
        // The player's own choice is kept; the line tells a crash reader what the game ran on.
        auto major = java_major_of(*chosen);
        if (!major)
            log.say_line(fmt::format("无法读取指定 Java 的主版本: {}（版本 {} 需要 Java {}）", *chosen, info.version_name, need));
        else if (*major != need)
            log.say_line(fmt::format("指定的 Java {} 主版本为 {}，版本 {} 需要 Java {}", *chosen, *major, info.version_name, need));
        return ChosenJava{*chosen, std::nullopt};
    }
    auto found = java_runtimes(find_java ? find_java() : std::vector<std::string>{});
    for (const auto& runtime : found)
        log.say_line(fmt::format("找到 Java: {} (主版本 {})", runtime.path,
                                 runtime.major ? std::to_string(*runtime.major) : std::string("未知")));
    if (auto picked = pick_java(need, found, starts_through_launchwrapper(info.merged))) {
        // From 16 on a newer Java is the game's own rule; below it the version would rather have its
        // own, and the player is told which one it got.
        if (picked->major == need || need >= 16) return ChosenJava{picked->path, std::nullopt};
        log.say_line(fmt::format("未找到 Java {}，版本 {} 改用 Java {}: {}", need, info.version_name, *picked->major, picked->path));
        return ChosenJava{picked->path, *picked->major};
    }
    return fail(fmt::format("版本 {} 需要 Java {}，未找到合适的 Java：请安装 Java {} 后重试，或在设置中指定 Java 路径",
                            info.version_name, need, need));
}

namespace {

void say_version(Diagnostics& log, const LaunchVersionInfo& info, const fs::path& game_dir) {
    log.say("========== 启动调试信息 ==========\n");
    log.say_line("版本: " + info.version_name);
    log.say_line("版本目录: " + debug_quoted(info.version_dir.string()));
    log.say_line("gameDir (全局): " + debug_quoted(game_dir.string()));
    log.say_line("inheritsFrom: " +
                 (info.inherits_from ? "Some(" + debug_quoted(*info.inherits_from) + ")" : std::string("None")));
    log.say_line("version_id: " + info.version_id);
    log.say_line("mainClass: " + info.main_class);
}

void say_class_path(Diagnostics& log, const LaunchVersionInfo& info) {
    if (!info.client_on_class_path) log.say("检测到 Forge/NeoForge 加载器，从 classpath 排除原版 jar\n");
    if (info.client_jar)
        log.say_line("client jar: " + *info.client_jar);
    else
        log.say("警告: 未找到 client jar\n");
    log.say(fmt::format("libraries 数量: {}\n", info.library_paths.size()));
    for (std::size_t i = 0; i < info.library_paths.size(); ++i)
        log.say(fmt::format("  lib[{}]: {} (exists: {})\n", i, info.library_paths[i], path_exists(info.library_paths[i])));
    // Characters, not bytes: the page's text and the system's limits count what the user sees.
    std::size_t characters = 0;
    for (unsigned char c : info.class_path)
        if ((c & 0xC0) != 0x80) ++characters;
    log.say(fmt::format("classpath 总长度: {} 字符\n", characters));
    log.say_line("java_library_path: " + info.java_library_path);
}

// Everything the command line names is there, or is fetched now, before Java starts. The launcher's
// own logging configuration is written here, never fetched, and written again when what is there is
// not its text.
Result<void> ensure_files(const LaunchEnvironment& env, const LaunchVersionInfo& info, const fs::path& game_dir,
                          Diagnostics& log) {
    if (info.logging && info.logging->launchers_own) {
        if (auto written = ensure_own_logging(info.logging->file); !written)
            return fail(fmt::format("写入日志配置失败，为防止日志漏洞已停止启动，请检查游戏目录是否可写: {}", written.error().message));
    }
    auto missing = missing_files(info);
    if (missing.empty()) return {};
    log.say_line(fmt::format("缺少 {} 个游戏文件，开始补全", missing.size()));
    Json stage = {{"stage", fmt::format("正在补全游戏文件 ({} 个)", missing.size())}, {"missing", missing.size()}};
    if (env.repair.reinstall)
        if (auto again = env.repair.reinstall(game_dir, info.version_name)) stage["reinstall"] = std::move(*again);
    emit_status(env.events, std::move(stage));
    if (env.repair.fetch) {
        auto fetched = env.repair.fetch(RepairRequest{info.merged, info.version_name, game_dir, info.version_dir, missing});
        if (!fetched) log.say_line("补全游戏文件失败: " + fetched.error().message);
    }
    missing = missing_files(info);
    for (const auto& file : missing) log.say_line("  缺少: " + file.path.string());
    if (!missing.empty()) return fail(missing_files_message(missing, game_dir));
    return {};
}

// The version's folder, the game's working folder, with its own working folders.
void make_working_folders(const LaunchVersionInfo& info) {
    std::error_code ec;
    fs::create_directories(info.version_dir, ec);
    for (const char* sub : version::WORKING_FOLDERS) fs::create_directories(info.version_dir / sub, ec);
}

// Starts Java in the version's folder and watches for the game's window and its end.
Result<void> start_game(const LaunchEnvironment& env, const LaunchVersionInfo& info, const std::vector<std::string>& argv) {
    process::SpawnOptions options;
    options.working_dir = info.version_dir;
    auto child = process::spawn(argv, options);
    if (!child) return fail(fmt::format("启动游戏失败: {}\n{}", child.error().message, JAVA_HINT));

    env.game->running.store(true, std::memory_order_release);
    auto watch = std::make_shared<GameWatch>();
    watch->game = env.game;
    watch->pid = (*child)->pid();
    watch->events = &env.events;
    watch->timings = env.timings;
    watch->has_window = env.has_window ? env.has_window : pid_has_visible_window;
    watch->started = std::chrono::steady_clock::now();
    start_window_watcher(watch);
    std::shared_ptr<process::Child> game(std::move(*child));
    runtime::spawn_blocking([game, watch] { watch_game_exit(*game, *watch); });
    return {};
}

}  // namespace

Result<void> launch_game(const LaunchRequest& request, const LaunchEnvironment& env) {
    const AppConfig& config = env.config;
    LaunchIdentity identity = make_identity(request.username, config);
    MaskingDiagnostics log(env.log, identity.token_is_secret ? identity.access_token : std::string());

    log.say("========== launch_game 被调用 ==========\n");
    log.say(fmt::format("version: '{}', username: '{}'\n", request.version, request.username));
    if (trim_space(request.version).empty()) return fail("版本号不能为空");
    if (trim_space(request.username).empty()) return fail("玩家名不能为空");

    const fs::path& game_dir = env.game_dir;
    log.say_line("game_dir: " + debug_quoted(game_dir.string()));
    log.say("配置锁已获取\n");

    auto loaded = load_launch_version(game_dir, request.version, log);
    if (!loaded) {
        offer_missing_parent(env, game_dir, request.version);
        return tl::unexpected(loaded.error());
    }
    LaunchVersionInfo info = std::move(*loaded);
    write_launch_options(game_dir, info.version_dir, info.version_id, log);

    say_version(log, info, game_dir);
    auto game_args = build_game_arguments(info, identity, game_dir, log);
    log.say(fmt::format("game_args 数量: {}\n", game_args.size()));
    say_class_path(log, info);

    ORVEL_TRY(chosen_java, choose_java(request.java_path, config, info, env.find_java, log));
    const std::string& java = chosen_java.path;
    log.say_line("java_exec: " + java);
    ORVEL_CHECK(ensure_files(env, info, game_dir, log));

    std::uint32_t memory = request.max_memory ? *request.max_memory : config.max_memory;
    auto jvm_args = build_jvm_arguments(info, identity, game_dir, memory, config.java_args);
    log.say_line("jvm_args: " + list_text(jvm_args));
    make_working_folders(info);
    log.say_line("gameDir (版本专属): " + debug_quoted(info.version_dir.string()));
    log.say("========== 调试信息结束 ==========\n");

    emit_status(env.events, {{"stage", "正在启动 Minecraft..."}});
    // After the start's own stage, so that the card shows it while the game loads.
    if (chosen_java.instead_of_need)
        emit_status(env.events, {{"stage", newer_java_notice(info.version_name, info.java_major, *chosen_java.instead_of_need)}});

    auto argv = build_command_line(java, jvm_args, info, game_args);
#if defined(__APPLE__)
    // An x86_64 Java on an ARM Mac runs under Rosetta through the system's `arch` tool.
    if (config.use_rosetta) argv.insert(argv.begin(), {"arch", "-x86_64"});
#endif
    // Elsewhere Java runs directly: there is no second architecture to translate for.
    log.say_line("[启动] 完整命令: " + utf8_lossy(command_text(argv)));
    log.flush();
    return start_game(env, info, argv);
}

}  // namespace orvel::launch
