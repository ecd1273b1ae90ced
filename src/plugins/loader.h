#pragma once
// The folder scan: what the plugin folder holds becomes loaded plugins. Nothing is loaded at start;
// every plugin_list scans again and loads only ids not yet registered, so a changed script takes
// effect in a new process.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"
#include "plugins/registry.h"

namespace orvel::plugins {

namespace fs = std::filesystem;

// One entry of the plugin folder that is a plugin, in the form the folder shows.
struct Candidate {
    PluginForm form;
    std::string id;
    fs::path path;  // the directory, the archive or the script
};

// The entries of the plugin folder sorted into directory plugins, zipped plugins and single files,
// each in listing order (the order they are loaded in). Other entries are passed over silently. A
// folder is listed without looking inside: the scan passes over one without main.tezli.
std::vector<Candidate> find_candidates(const fs::path& root);

// A plugin the scan could not load, so the plugin centre can show it and why. `id` is empty when the
// plugin folder itself was refused; `message` is the text of the diagnostic line, which the page
// shows in its own language where it knows the text.
struct LoadFailure {
    std::string id;
    std::string message;
};

// Scans the plugin folder and registers what it can load; every plugin that cannot be loaded costs
// one line "[插件] 加载失败 {id}: {message}" to the registry's diagnostics and no entry, and the rest
// still load.
// Answers what could not be loaded, in the order the lines were written.
std::vector<LoadFailure> scan_plugins(PluginRegistryState& state);

// The scan's failures as the page reads them: [{id, message}].
Json load_failures_json(const std::vector<LoadFailure>& failures);

Result<void> load_plugin_dir(PluginRegistryState& state, const fs::path& dir, const std::string& id, bool builtin,
                             PluginForm form = PluginForm::directory, const fs::path& archive = {});
Result<void> load_plugin_file(PluginRegistryState& state, const fs::path& script, const std::string& id, bool builtin);

// {name, version, description, icon, min}: the script's metadata, empty where it sets none.
Json manifest_json(const tezli::Meta& meta);

}  // namespace orvel::plugins
