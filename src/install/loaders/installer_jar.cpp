#include "install/loaders/installer_jar.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "install/download/file_download.h"
#include "install/download/download_log.h"
#include "install/download/mirror_download.h"
#include "install/stages/stage_progress.h"
#include "platform/archive.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/json.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

// A present library counts as in place when it can be read whole and, where a hash is known, has it.
bool library_in_place(const fs::path& destination, const std::optional<std::string>& sha1) {
    std::error_code ec;
    if (!fs::exists(destination, ec)) return false;
    auto actual = digest::file_hex(destination, digest::Algorithm::sha1);
    if (!actual) return false;
    return !sha1 || ascii_lower(*sha1) == *actual;
}

// The folders of `versions` in listing order: readable entries that are folders (links followed)
// with names that are valid text.
Result<std::vector<std::string>> version_folders(const fs::path& versions_dir) {
    std::error_code ec;
    fs::directory_iterator it(versions_dir, ec);
    if (ec) return fail(ec.message());
    std::vector<std::string> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code kind;
        if (!fs::is_directory(it->path(), kind) || kind) continue;
        std::string name = it->path().filename().string();
        if (is_valid_utf8(name)) out.push_back(std::move(name));
    }
    return out;
}

struct InstallerOutcome {
    Result<void> started;  // the spawn's failure
    int code = 0;
    std::string out, err;
};

}  // namespace

std::string tail_lines(const std::string& text, std::size_t n) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::size_t first = lines.size() > n ? lines.size() - n : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i != first) out += '\n';
        out += lines[i];
    }
    return out;
}

Result<void> predownload_installer_libs(const fs::path& installer, const fs::path& game_dir, const std::string& loader,
                                        Emitter& events, DownloadLog& log, const std::atomic<bool>& cancel,
                                        std::chrono::milliseconds no_data_limit) {
    if (cancel.load(std::memory_order_acquire)) return fail(CANCELLED_MESSAGE);
    if (std::ifstream probe(installer, std::ios::binary); !probe) return fail(fmt::format("打开安装器失败: {}", std::strerror(errno)));
    ORVEL_TRY(entries, archive::list(installer).map_error([](Error e) {
        return Error{fmt::format("解析安装器失败: {}", e.message)};
    }));
    bool has_document = false;
    for (const auto& entry : entries) has_document = has_document || (entry.name == "version.json" && !entry.is_dir);
    if (!has_document) return fail("安装器缺少 version.json");
    auto text = archive::read_entry(installer, "version.json");
    if (!text) return fail(fmt::format("读取 version.json 失败: {}", text.error().message));
    auto document = parse_json(*text);
    if (!document) return fail(fmt::format("解析 version.json 失败: {}", document.error().message));

    static const Json NO_LIBRARIES = Json::array();
    const Json* listed = array_member(*document, "libraries");
    const Json& libraries = listed != nullptr ? *listed : NO_LIBRARIES;
    const std::size_t total = libraries.size();
    std::size_t done = 0;
    for (const auto& entry : libraries) {
        if (cancel.load(std::memory_order_acquire)) return fail(CANCELLED_MESSAGE);
        const Json* downloads = member(entry, "downloads");
        const Json* artifact = downloads != nullptr ? member(*downloads, "artifact") : nullptr;
        const std::string* path = artifact != nullptr ? text_member(*artifact, "path") : nullptr;
        if (path == nullptr) continue;
        auto relative = files::relative_path(*path, files::Backslash::separates);
        if (!relative) continue;
        const std::optional<std::string> sha1 = optional_text(*artifact, "sha1");
        const fs::path destination = game_dir / "libraries" / *relative;
        if (library_in_place(destination, sha1)) {
            ++done;
            continue;
        }
        const std::string* url = text_member(*artifact, "url", EmptyText::as_none);
        if (url == nullptr) continue;
        auto got = install::download_single_file(*url, destination, sha1, std::nullopt, std::nullopt,
                                              no_data_limit);
        if (!got)
            return fail(fmt::format("预下载 {} 依赖库 {} 失败: {}", loader, *path, got.error().message));
        ++done;
        emit_progress(events, stages::INSTALLER_LIBRARY_COUNT, loader, done, total);
    }
    log.note(fmt::format("{} 依赖库预下载完成 ({}/{})", loader, done, total));
    return {};
}

Result<std::set<std::string>> snapshot_version_folders(const fs::path& versions_dir) {
    ORVEL_TRY(names, version_folders(versions_dir));
    return std::set<std::string>(names.begin(), names.end());
}

Result<void> run_installer_java(const std::string& java, const fs::path& installer, const fs::path& game_dir,
                                const std::string& loader, Emitter& events, DownloadLog& log,
                                const InstallTimings& timings) {
    log.note(fmt::format("运行 {} 安装器: {} -jar {} --installClient {}", loader, java, installer.string(), game_dir.string()));

    // The ticker and the wait share only this flag.
    auto running = std::make_shared<std::atomic<bool>>(true);
    const auto started_at = std::chrono::steady_clock::now();
    auto ticker = runtime::every(timings.installer_tick, [running, started_at, &events, loader] {
        if (!running->load()) return;
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_at);
        emit_progress(events, stages::INSTALLER_RUNNING, loader, seconds.count());
    });

    // The wait occupies a thread of the blocking pool; after a time-out it goes on there until the
    // installer ends by itself, owning everything it touches.
    auto promise = std::make_shared<std::promise<InstallerOutcome>>();
    auto future = promise->get_future();
    std::vector<std::string> argv{java, "-jar", installer.string(), "--installClient", game_dir.string()};
    process::SpawnOptions options;
    options.working_dir = game_dir;
    options.capture_output = true;
    options.separate_error_output = true;
    options.null_stdin = true;
    runtime::spawn_blocking([promise, argv = std::move(argv), options] {
        InstallerOutcome outcome;
        auto child = process::spawn(argv, options);
        if (!child) {
            outcome.started = fail(child.error().message);
            promise->set_value(std::move(outcome));
            return;
        }
        auto code = (*child)->wait();
        outcome.code = !code || (*child)->exit_signal() ? -1 : *code;
        outcome.out = utf8_lossy((*child)->output());
        outcome.err = utf8_lossy((*child)->error_output());
        promise->set_value(std::move(outcome));
    });

    const bool finished = future.wait_for(timings.installer_limit) == std::future_status::ready;
    running->store(false);
    ticker->cancel();
    if (!finished) return fail(fmt::format("{} 安装器超时（15 分钟），已放弃等待", loader));

    InstallerOutcome outcome;
    try {
        outcome = future.get();
    } catch (const std::exception& e) {
        return fail(fmt::format("{} 安装任务失败: {}", loader, e.what()));
    }
    if (!outcome.started) return fail(fmt::format("启动 {} 安装器失败: {}", loader, outcome.started.error().message));
    if (outcome.code == 0) {
        log.note(fmt::format("{} 安装器执行成功\n--- 输出末尾 ---\n{}", loader, tail_lines(outcome.out, 12)));
        return {};
    }
    log.note(fmt::format("{} 安装器失败，退出码 {}\n--- stdout ---\n{}\n--- stderr ---\n{}", loader, outcome.code,
                       tail_lines(outcome.out, 40), tail_lines(outcome.err, 40)));
    return fail(fmt::format("{} 安装器执行失败，退出码: {}\n{}\n{}", loader, outcome.code, tail_lines(outcome.out, 15),
                            tail_lines(outcome.err, 15)));
}

Result<void> inject_installer_version_into_original(const fs::path& game_dir, const std::string& game_version,
                                                    const std::string& version_name, const fs::path& version_dir,
                                                    const std::set<std::string>& before, const std::string& loader,
                                                    Diagnostics& log) {
    const fs::path versions = game_dir / "versions";
    const std::string none = fmt::format("{} 安装器执行成功但未生成版本目录，可能已存在旧版本或安装器行为异常", loader);
    auto listed = version_folders(versions);
    if (!listed) return fail(none);
    // Only a folder the installer made is merged and removed, never one that was there before it ran.
    std::string created;
    for (const auto& name : *listed) {
        if (name == game_version || name == version_name || before.count(name) != 0) continue;
        created = name;
        break;
    }
    if (created.empty()) return fail(none);

    const fs::path created_dir = versions / created;
    const fs::path created_document = created_dir / (created + ".json");
    std::error_code ec;
    if (!fs::exists(created_document, ec) || ec) {
        fs::remove_all(created_dir, ec);
        return fail(fmt::format("{} 安装器生成的版本目录缺少 json: {}", loader, created));
    }
    auto installer_text = files::read_text(created_document);
    if (!installer_text) return fail(fmt::format("读取 {} 生成 json 失败: {}", loader, installer_text.error().message));
    auto installer_doc = parse_sorted_json(*installer_text);
    if (!installer_doc) return fail(fmt::format("解析 {} 生成 json 失败: {}", loader, installer_doc.error().message));
    if (!installer_doc->is_object()) return fail(fmt::format("解析 {} 生成 json 失败: 不是 JSON 对象", loader));

    const fs::path document_path = version_dir / (version_name + ".json");
    auto own_text = files::read_text(document_path);
    if (!own_text) return fail(fmt::format("读取原版 json 失败: {}", own_text.error().message));
    auto own = parse_sorted_json(*own_text);
    if (!own) return fail(fmt::format("解析原版 json 失败: {}", own.error().message));
    if (!own->is_object()) return fail("解析原版 json 失败: 不是 JSON 对象");

    SortedJson& doc = *own;
    const SortedJson& add = *installer_doc;
    if (const std::string* main_class = text_member(add, "mainClass")) {
        doc["mainClass"] = *main_class;
        log.say(fmt::format("注入 {} mainClass: {}\n", loader, *main_class));
    }
    if (const SortedJson* extra = array_member(add, "libraries")) {
        const SortedJson* own_list = array_member(doc, "libraries");
        SortedJson merged = own_list != nullptr ? *own_list : SortedJson::array();
        for (const auto& entry : *extra) merged.push_back(entry);
        doc["libraries"] = std::move(merged);
    }
    if (const SortedJson* extra = object_member(add, "arguments")) {
        const SortedJson* own_arguments = object_member(doc, "arguments");
        SortedJson arguments = own_arguments != nullptr ? *own_arguments : SortedJson::object();
        for (const char* kind : {"game", "jvm"}) {
            const SortedJson* extra_list = array_member(*extra, kind);
            if (extra_list == nullptr) continue;
            const SortedJson* own_list = array_member(arguments, kind);
            SortedJson list = own_list != nullptr ? *own_list : SortedJson::array();
            for (const auto& entry : *extra_list) list.push_back(entry);
            arguments[kind] = std::move(list);
        }
        doc["arguments"] = std::move(arguments);
    }
    if (const std::string* added_arguments = text_member(add, "minecraftArguments")) {
        std::string extra(trim(*added_arguments));
        if (!extra.empty()) {
            std::string own_args(trim(text_or_empty(doc, "minecraftArguments")));
            doc["minecraftArguments"] = own_args.empty() ? extra : own_args + " " + extra;
        }
    }
    doc.erase("inheritsFrom");
    doc.erase("_comment_");
    doc["id"] = version_name;

    ORVEL_CHECK(files::write_atomic(document_path, dump_pretty(doc)));
    fs::remove_all(created_dir, ec);
    log.say(fmt::format("{} 注入完成，已删除独立目录: {}\n", loader, created));
    return {};
}

}  // namespace orvel::install
