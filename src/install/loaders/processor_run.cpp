#include "install/loaders/processor_run.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "install/loaders/installer_jar.h"
#include "download/mirror_download.h"
#include "install/stages/stage_progress.h"
#include "platform/archive.h"
#include "platform/digest.h"
#include "platform/maven.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/document_checks.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool enclosed(std::string_view text, char open, char close) {
    return text.size() >= 2 && text.front() == open && text.back() == close;
}

std::string_view inner(std::string_view text) { return text.substr(1, text.size() - 2); }

// The file a coordinate names under `libraries`, kept inside it.
std::optional<fs::path> artifact_file(std::string_view coordinate, const fs::path& libraries) {
    auto parsed = MavenCoordinate::parse(coordinate);
    if (!parsed) return std::nullopt;
    auto relative = files::relative_path(parsed->relative_path(), files::Backslash::separates);
    if (!relative) return std::nullopt;
    return libraries / *relative;
}

// What tells one file at a path from another, or from itself rewritten: a processor that writes its
// output replaces or rewrites it, which changes one of these.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified, changed;
    bool operator==(const FileStamp& o) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified) && same(changed, o.changed);
    }
};

// None when nothing is there (a link is looked at, not followed).
std::optional<FileStamp> stamp_of(const fs::path& file) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The ticker and the run share only this flag; the ticker stops with the guard.
struct Ticker {
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<runtime::TimerHandle> timer;
    Ticker(const ProcessorRun& run) {
        const auto started_at = Clock::now();
        timer = runtime::every(run.downloads.timings.installer_tick, [running = running, started_at, &events = run.downloads.events,
                                                                      loader = run.loader] {
            if (!running->load()) return;
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_at);
            emit_progress(events, stages::INSTALLER_RUNNING, loader, seconds.count());
        });
    }
    ~Ticker() {
        running->store(false);
        timer->cancel();
    }
};

struct WorkFolder {
    fs::path path;
    explicit WorkFolder(fs::path p) : path(std::move(p)) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// One processor, its texts filled in.
struct Prepared {
    std::string name;
    fs::path jar;
    std::vector<std::string> classpath;  // the jar's and its dependencies' files
    std::vector<std::string> args;
    std::vector<std::pair<fs::path, std::string>> outputs;  // file, SHA-1
};

class Runner {
public:
    Runner(const ProcessorRun& run, Clock::time_point deadline)
        : run_(run), libraries_(fs::absolute(run.game_dir) / "libraries"), deadline_(deadline) {}

    // The installers' processors make libraries and nothing else: an output anywhere else (a version's
    // document, a world) is no processor's to make, and a wrong one there would be removed.
    bool inside_libraries(const fs::path& file) const { return files::is_within(libraries_, file); }

    // What stops the installer step between two steps: a cancel, or its time limit.
    Result<void> still_going() const {
        if (run_.downloads.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
        if (Clock::now() >= deadline_) return fail(fmt::format("{} 安装器超时（15 分钟），已放弃等待", run_.loader));
        return {};
    }

    Result<void> resolve_data(const fs::path& work_dir) {
        // The archive's files, all taken in one pass over it once every value is known.
        std::map<std::string, fs::path> extracted;
        for (const auto& [key, value] : run_.profile.data) {
            ORVEL_CHECK(still_going());
            if (enclosed(value, '[', ']')) {
                auto file = artifact_file(inner(value), libraries_);
                if (!file) return tl::unexpected(invalid_profile(run_.loader, fmt::format("data.{}: {}", key, value)));
                values_[key] = file->string();
            } else if (enclosed(value, '\'', '\'')) {
                values_[key] = std::string(inner(value));
            } else {
                // A file of the archive, extracted below the working folder by its own path there.
                std::string entry = value;
                while (!entry.empty() && entry.front() == '/') entry.erase(entry.begin());
                auto relative = files::relative_path(entry, files::Backslash::separates);
                if (!relative) return tl::unexpected(invalid_profile(run_.loader, fmt::format("data.{}: {}", key, value)));
                const fs::path target = work_dir / *relative;
                extracted.emplace(entry, target);
                values_[key] = target.string();
            }
        }
        ORVEL_CHECK(run_.installer.extract_all(extracted, [this] { return still_going(); }));
        // The installer's own values, which no data entry overrides.
        values_["SIDE"] = "client";
        values_["MINECRAFT_JAR"] = fs::absolute(run_.client_jar).string();
        values_["MINECRAFT_VERSION"] = run_.profile.minecraft;
        values_["ROOT"] = fs::absolute(run_.game_dir).string();
        values_["INSTALLER"] = fs::absolute(run_.installer.path()).string();
        values_["LIBRARY_DIR"] = libraries_.string();
        return {};
    }

    Result<Prepared> prepare(const ProfileProcessor& processor) const {
        Prepared out;
        out.name = processor_name(processor);
        // The processor by its name, and the text it cannot use.
        auto invalid = [&](std::string_view what) { return tl::unexpected(invalid_profile(run_.loader, fmt::format("{}: {}", out.name, what))); };
        for (const auto& [key, value] : processor.outputs) {
            std::optional<fs::path> file;
            if (enclosed(key, '[', ']')) {
                file = artifact_file(inner(key), libraries_);
            } else if (auto filled = fill_tokens(key, values_)) {
                file = fs::path(*filled);
            }
            auto sha1 = fill_tokens(value, values_);
            if (!file || file->empty() || !sha1) return invalid(fmt::format("outputs {}: {}", key, value));
            // Relative to the game folder, where the processors run.
            if (file->is_relative()) file = fs::absolute(run_.game_dir) / *file;
            if (!inside_libraries(*file)) return invalid(fmt::format("outputs {}", file->string()));
            out.outputs.emplace_back(*file, ascii_lower(*sha1));
        }
        auto jar = artifact_file(processor.jar, libraries_);
        if (!jar) return invalid(fmt::format("jar {}", processor.jar));
        out.jar = *jar;
        std::set<std::string> seen;
        out.classpath.push_back(jar->string());
        seen.insert(jar->string());
        for (const auto& dependency : processor.classpath) {
            auto file = artifact_file(dependency, libraries_);
            if (!file) return invalid(fmt::format("classpath {}", dependency));
            if (seen.insert(file->string()).second) out.classpath.push_back(file->string());
        }
        for (const auto& arg : processor.args) {
            if (enclosed(arg, '[', ']')) {
                auto file = artifact_file(inner(arg), libraries_);
                if (!file) return invalid(arg);
                out.args.push_back(file->string());
                continue;
            }
            auto filled = fill_tokens(arg, values_);
            if (!filled) return invalid(arg);
            out.args.push_back(std::move(*filled));
        }
        return out;
    }

    // True when every output is there with its SHA-1. A wrong one stays: the processor writes it anew,
    // and what this run did not write is never removed.
    static bool outputs_in_place(const Prepared& processor) {
        if (processor.outputs.empty()) return false;
        for (const auto& [file, sha1] : processor.outputs) {
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) return false;
            if (!digest::file_has_sha1(file, sha1)) return false;
        }
        return true;
    }

    // The value after `option` among the filled arguments; none without one.
    static std::optional<std::string> option_value(const Prepared& processor, std::string_view option) {
        for (std::size_t i = 0; i + 1 < processor.args.size(); ++i)
            if (processor.args[i] == option) return processor.args[i + 1];
        return std::nullopt;
    }

    // A processor that only downloads the game's client mappings, made unneeded by the same file
    // fetched through the mirrors, checked by the SHA-1 the game's document gives. False when it is
    // another processor, or the download failed (the processor then tries the game's host itself).
    bool mappings_fetched(const Prepared& processor) const {
        if (!run_.client_mappings || option_value(processor, "--task") != "DOWNLOAD_MOJMAPS" ||
            option_value(processor, "--side") != "client" || option_value(processor, "--version") != run_.profile.minecraft)
            return false;
        auto output = option_value(processor, "--output");
        if (!output || !fs::path(*output).is_absolute() || !inside_libraries(*output)) return false;
        download::MirrorJob job;
        job.url = run_.client_mappings->first;
        job.destination = *output;
        job.sha1 = ascii_lower(run_.client_mappings->second);
        auto got = download::download_with_mirrors(run_.downloads, job);
        if (!got) {
            run_.downloads.log.note(fmt::format("{} 处理器 {}: 经镜像下载客户端映射失败，改由处理器下载: {}", run_.loader, processor.name,
                                                got.error().message));
            return false;
        }
        return true;
    }

    Result<void> run_one(const Prepared& processor, std::size_t number, std::size_t count, Clock::time_point deadline) const {
        const std::string& loader = run_.loader;
        for (const auto& file : processor.classpath) {
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) return fail(fmt::format("{} 处理器 {} 缺少文件: {}", loader, processor.name, file));
        }
        auto manifest = archive::read_entry(processor.jar, "META-INF/MANIFEST.MF");
        auto main_class = manifest ? manifest_main_class(*manifest) : std::nullopt;
        if (!main_class)
            return fail(fmt::format("{} 处理器 {} 的 jar 没有 Main-Class: {}", loader, processor.name, processor.jar.string()));

        std::vector<std::string> argv{run_.java, "-cp", fmt::format("{}", fmt::join(processor.classpath, ":")), *main_class};
        argv.insert(argv.end(), processor.args.begin(), processor.args.end());
        run_.downloads.log.note(fmt::format("运行 {} 处理器 ({}/{}) {}: {}", loader, number, count, processor.name, fmt::join(argv, " ")));

        // What was there before, so that only a file this run wrote is ever removed.
        std::vector<std::optional<FileStamp>> before;
        for (const auto& output : processor.outputs) before.push_back(stamp_of(output.first));

        process::SpawnOptions options;
        options.working_dir = run_.game_dir;
        options.capture_output = true;
        options.separate_error_output = true;
        options.null_stdin = true;
        auto child = process::spawn(argv, options);
        if (!child) return fail(fmt::format("启动 {} 处理器 {} 失败: {}", loader, processor.name, child.error().message));
        const auto now = Clock::now();
        // Rounded up, so that a wait cut short by the limit ends at or after the deadline.
        const auto left = deadline > now ? std::chrono::ceil<std::chrono::milliseconds>(deadline - now) : std::chrono::milliseconds(0);
        auto code = (*child)->wait_for(left);
        if (!code) {
            if (Clock::now() >= deadline) return fail(fmt::format("{} 安装器超时（15 分钟），已放弃等待", loader));
            return fail(fmt::format("{} 安装任务失败: {}", loader, code.error().message));
        }
        const int exit_code = (*child)->exit_signal() ? -1 : *code;
        if (exit_code != 0) {
            const std::string out = utf8_lossy((*child)->output()), err = utf8_lossy((*child)->error_output());
            run_.downloads.log.note(fmt::format("{} 处理器 {} 失败，退出码 {}\n--- stdout ---\n{}\n--- stderr ---\n{}", loader, processor.name,
                                      exit_code, tail_lines(out, 40), tail_lines(err, 40)));
            return fail(fmt::format("{} 安装器执行失败，处理器 {} 退出码: {}\n{}\n{}", loader, processor.name, exit_code,
                                    tail_lines(out, 15), tail_lines(err, 15)));
        }

        // A wrong output this run wrote is removed, so that the next attempt makes it anew; one the
        // processor left as it was stays. The first fault is told.
        std::optional<Error> fault;
        for (std::size_t i = 0; i < processor.outputs.size(); ++i) {
            const auto& [file, sha1] = processor.outputs[i];
            std::error_code ec;
            const auto now_there = stamp_of(file);
            if (!now_there) {
                if (!fault) fault = Error{fmt::format("{} 处理器 {} 没有生成输出 {}", loader, processor.name, file.string())};
                continue;
            }
            auto actual = digest::file_hex(file, digest::Algorithm::sha1);
            if (actual && *actual == sha1) continue;
            if (!fault)
                fault = Error{fmt::format("{} 处理器 {} 的输出 {} 校验失败: {}", loader, processor.name, file.string(),
                                          actual ? sha1_mismatch(sha1, *actual) : actual.error().message)};
            if (before[i] != now_there) fs::remove(file, ec);
        }
        if (fault) return tl::unexpected(std::move(*fault));
        return {};
    }

private:
    const ProcessorRun& run_;
    fs::path libraries_;
    Clock::time_point deadline_;
    std::map<std::string, std::string> values_;
};

}  // namespace

std::optional<std::string> manifest_main_class(std::string_view manifest) {
    // Lines end in CR LF, LF or CR; a line that begins with one space continues the one before.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < manifest.size()) {
        std::size_t end = manifest.find_first_of("\r\n", at);
        std::string_view line = manifest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.empty()) break;  // the main section ends at the first empty line
        if (line.front() == ' ' && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        at = end + (manifest.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    for (const auto& line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || ascii_lower(line.substr(0, colon)) != "main-class") continue;
        const std::string value(trim(std::string_view(line).substr(colon + 1)));
        if (!version::is_java_class_name(value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

Result<void> run_processors(const ProcessorRun& run) {
    const auto& processors = run.profile.processors;
    if (processors.empty()) return {};
    if (run.downloads.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
    // The limit holds from the step's start: the archive's data is part of the installer's work.
    const auto deadline = Clock::now() + run.downloads.timings.installer_limit;
    WorkFolder work(run.work_dir);
    Runner runner(run, deadline);
    Ticker ticker(run);
    ORVEL_CHECK(runner.resolve_data(work.path));

    for (std::size_t i = 0; i < processors.size(); ++i) {
        ORVEL_CHECK(runner.still_going());
        ORVEL_TRY(prepared, runner.prepare(processors[i]));
        if (Runner::outputs_in_place(prepared)) {
            run.downloads.log.note(fmt::format("{} 处理器 ({}/{}) {}: 输出已在且校验相符，跳过", run.loader, i + 1, processors.size(), prepared.name));
            continue;
        }
        if (runner.mappings_fetched(prepared)) {
            run.downloads.log.note(fmt::format("{} 处理器 ({}/{}) {}: 客户端映射已经镜像下载并校验，跳过", run.loader, i + 1, processors.size(),
                                               prepared.name));
            continue;
        }
        ORVEL_CHECK(runner.run_one(prepared, i + 1, processors.size(), deadline));
    }
    return {};
}

}  // namespace orvel::install
