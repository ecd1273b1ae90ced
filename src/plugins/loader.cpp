#include "plugins/loader.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "plugins/folder.h"
#include "plugins/unpacked_folder.h"
#include "tezli/build.h"

namespace orvel::plugins {

namespace {

// The stem of a zipped or single-file plugin as its id; a stem that is not UTF-8 text gets "plugin".
std::string id_of(const fs::path& name) {
    std::string stem = name.stem().string();
    return orvel::is_valid_utf8(stem) ? stem : "plugin";
}

Result<std::string> script_text(Result<std::string> text, const std::string& shown) {
    if (!text) return fail(fmt::format("读取 {} 失败: {}", shown, text.error().message));
    if (!orvel::is_valid_utf8(*text)) return fail(fmt::format("读取 {} 失败: 文件不是有效的 UTF-8 文本", shown));
    return std::move(*text);
}

Result<std::string> read_script(const fs::path& path, const std::string& shown) {
    return script_text(files::read_text(path), shown);
}

// A plugin folder's entry script, checked and read through one opening: the private check reads the
// opened file's own status, so the text read is the file that was checked, and the script's path is
// looked up once instead of three times. A link is followed only when it stays inside the folder;
// anything but a regular file (a named pipe) is refused without waiting on it.
Result<std::string> read_entry_script(const fs::path& dir) {
    const fs::path script = dir / "main.tezli";
    auto opened = files::open_regular_file(script, files::FinalLink::refuse, files::AfterOpen::as_opened);
    if (!opened && opened.error() == ELOOP) {
        if (!files::is_within(dir, script)) return fail("读取 main.tezli 失败: 入口脚本不在插件目录内");
        opened = files::open_regular_file(script, files::FinalLink::follow, files::AfterOpen::as_opened);
    }
    if (!opened) {
        const int error = opened.error();  // 0: not a regular file
        // What is known of a script that cannot be opened comes first, as the check by path says it.
        ORVEL_CHECK(check_private(script));
        return fail(fmt::format("读取 main.tezli 失败: {}", error == 0 ? files::NOT_REGULAR_FILE : std::strerror(error)));
    }
    ORVEL_CHECK(check_private(script, opened->info));
    return script_text(files::read_all(opened->fd.get()), "main.tezli");
}

Result<void> build_and_register(PluginRegistryState& state, const std::string& text, PluginEntry entry) {
    auto built = tezli::build_runtime(text, entry.path);
    if (!built) return fail(fmt::format("Tezli 解析失败: {}", built.error().message));
    entry.manifest = manifest_json(built->meta);
    entry.runtime = std::make_shared<tezli::SharedRuntime>(std::move(*built));
    // An id another scan registered meanwhile keeps its first entry; this copy is dropped unstarted.
    state.register_entry(std::move(entry));
    return {};
}

bool holds_entry_script(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(dir / "main.tezli", ec));
}

// One diagnostic line, and the same text for the plugin centre.
void report_failure(Diagnostics& diagnostics, std::vector<LoadFailure>& failures, const std::string& id,
                    const std::string& message) {
    const std::string text = fmt::format("加载失败 {}: {}", id, message);
    diagnostics.say_line("[插件] " + text);
    failures.push_back({id, text});
}

void report_folder_failure(Diagnostics& diagnostics, std::vector<LoadFailure>& failures, const std::string& text) {
    diagnostics.say_line("[插件] " + text);
    failures.push_back({"", text});
}

}  // namespace

Json load_failures_json(const std::vector<LoadFailure>& failures) {
    Json list = Json::array();
    for (const auto& failure : failures)
        list.push_back(Json{{"id", orvel::utf8_lossy(failure.id)}, {"message", orvel::utf8_lossy(failure.message)}});
    return list;
}

Json manifest_json(const tezli::Meta& meta) {
    Json manifest = Json::object();
    manifest["name"] = meta.name;
    manifest["version"] = meta.version;
    manifest["description"] = meta.description;
    manifest["icon"] = meta.icon;
    manifest["min"] = meta.min;
    return manifest;
}

std::vector<Candidate> find_candidates(const fs::path& root) {
    std::vector<Candidate> dirs, zipped, singles;
    std::error_code ec;
    fs::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const fs::path name = path.filename();
        const std::string text = name.string();
        if (text.starts_with(UNPACK_TEMP_PREFIX)) continue;  // an unpack at work, or one cut short
        std::error_code type_ec;
        // The listing's own type answers without a look-up; a link to a folder counts as the folder.
        // Whether it holds main.tezli is left to its load, which opens that anyway.
        if (it->is_directory(type_ec)) {
            if (orvel::is_valid_utf8(text)) dirs.push_back({PluginForm::directory, text, path});
            continue;
        }
        const auto extension = name.extension();
        if (extension == ".tplugin") {
            const auto stem = name.stem();
            if (!files::is_dot_name(stem.string())) zipped.push_back({PluginForm::zipped, id_of(name), path});
        } else if (extension == ".tezli") {
            singles.push_back({PluginForm::single_file, id_of(name), path});
        }
    }
    dirs.insert(dirs.end(), zipped.begin(), zipped.end());
    dirs.insert(dirs.end(), singles.begin(), singles.end());
    return dirs;
}

Result<void> load_plugin_dir(PluginRegistryState& state, const fs::path& dir, const std::string& id, bool builtin,
                             PluginForm form, const fs::path& archive) {
    ORVEL_CHECK(check_private(dir));
    // The entry script must be the folder's own: a link that leads elsewhere is refused.
    ORVEL_TRY(text, read_entry_script(dir));
    PluginEntry entry{.id = id, .path = dir, .builtin = builtin, .form = form, .source = archive};
    return build_and_register(state, text, std::move(entry));
}

Result<void> load_plugin_file(PluginRegistryState& state, const fs::path& script, const std::string& id, bool builtin) {
    ORVEL_CHECK(check_private(script));
    ORVEL_TRY(text, read_script(script, script.string()));
    fs::path base = script.parent_path();
    if (base.empty()) base = ".";
    PluginEntry entry{.id = id, .path = base, .builtin = builtin, .form = PluginForm::single_file, .source = script};
    return build_and_register(state, text, std::move(entry));
}

std::vector<LoadFailure> scan_plugins(PluginRegistryState& state) {
    const fs::path& root = state.root();
    if (root.empty()) return {};
    std::lock_guard scanning(state.scan_mutex);
    std::vector<LoadFailure> failures;
    if (auto made = ensure_root(root); !made) {
        report_folder_failure(state.diagnostics(), failures, made.error().message);
        return failures;
    }
    if (auto safe = check_private(root); !safe) {
        report_folder_failure(state.diagnostics(), failures,
                              fmt::format("插件目录不安全，不加载任何插件: {}", safe.error().message));
        return failures;
    }

    std::set<std::string> loaded;
    for (const auto& candidate : find_candidates(root)) {
        if (loaded.contains(candidate.id) || state.contains(candidate.id)) continue;
        Result<void> outcome;
        switch (candidate.form) {
        case PluginForm::directory:
            outcome = load_plugin_dir(state, candidate.path, candidate.id, false);
            // A folder without an entry script is not a plugin (a folder of icons, say): passed over
            // silently. Asked only when the load failed, so a scan looks each script up once.
            if (!outcome && !holds_entry_script(candidate.path)) continue;
            break;
        case PluginForm::zipped: {
            const fs::path dest = root / candidate.id;
            outcome = check_private(candidate.path);
            if (outcome) outcome = extract_plugin(candidate.path, dest);
            std::error_code ec;
            if (outcome && !fs::exists(fs::symlink_status(dest / "main.tezli", ec)))
                outcome = fail("插件包顶层没有 main.tezli");
            if (outcome) outcome = load_plugin_dir(state, dest, candidate.id, false, PluginForm::zipped, candidate.path);
            break;
        }
        case PluginForm::single_file: outcome = load_plugin_file(state, candidate.path, candidate.id, false); break;
        }
        if (outcome) loaded.insert(candidate.id);
        else report_failure(state.diagnostics(), failures, candidate.id, outcome.error().message);
    }
    return failures;
}

}  // namespace orvel::plugins
