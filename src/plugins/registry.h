#pragma once
// The registry of loaded plugins: one entry per plugin id, shared by every plugin command. The lock
// order is always the registry first, then a plugin's runtime, never the other way round.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/json.h"
#include "tezli/interpreter.h"
#include "tezli/runtime.h"

namespace orvel::plugins {

namespace fs = std::filesystem;

// What a plugin was when it was loaded; deleting it removes what that form owns and nothing else.
enum class PluginForm { directory, zipped, single_file };

struct PluginEntry {
    std::string id = {};
    fs::path path = {};  // the folder its relative paths resolve against (the plugin folder for a single file)
    Json manifest = Json::object();  // name, version, description, icon, min
    tezli::RuntimeHandle runtime = nullptr;
    bool enabled = true;
    bool builtin = false;
    PluginForm form = PluginForm::directory;
    // The file it came from: the script of a single-file plugin, the archive of a zipped one (its
    // name may not be the id when the id had to be made up); empty for a directory plugin.
    fs::path source = {};
};

using PluginRegistry = std::unordered_map<std::string, PluginEntry>;

// The registry behind its lock, with what loading and running plugins needs: the plugin folder, the
// host every run reaches the outside through, and the sink for the lines about loading.
class PluginRegistryState {
public:
    PluginRegistryState(fs::path root, tezli::Host host, Diagnostics& diagnostics)
        : root_(std::move(root)), host_(std::move(host)), diagnostics_(diagnostics) {}

    // The plugin folder; empty when no private folder could be named (then nothing is loaded).
    const fs::path& root() const { return root_; }
    const tezli::Host& host() const { return host_; }
    Diagnostics& diagnostics() const { return diagnostics_; }

    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        return f(registry_);
    }

    std::optional<PluginEntry> find(const std::string& id);
    std::vector<PluginEntry> entries();
    bool contains(const std::string& id);

    // Inserts the entry unless its id is registered meanwhile (two scans at once load the same new
    // plugin: the second copy is dropped before anything of it runs), then starts its tasks. False
    // when the id was taken.
    bool register_entry(PluginEntry entry);
    // Removes the entry and stops its runtime; none when the id is not registered.
    std::optional<PluginEntry> remove(const std::string& id);

    // Held by one folder scan at a time, so two scans never unpack the same archive at once.
    std::mutex scan_mutex;

private:
    fs::path root_;
    tezli::Host host_;
    Diagnostics& diagnostics_;
    std::mutex mutex_;  // guards registry_
    PluginRegistry registry_;
};

}  // namespace orvel::plugins
