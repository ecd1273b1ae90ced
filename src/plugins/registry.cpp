#include "plugins/registry.h"

#include "plugins/tasks.h"

namespace orvel::plugins {

std::optional<PluginEntry> PluginRegistryState::find(const std::string& id) {
    return with([&](PluginRegistry& r) -> std::optional<PluginEntry> {
        auto it = r.find(id);
        if (it == r.end()) return std::nullopt;
        return it->second;
    });
}

std::vector<PluginEntry> PluginRegistryState::entries() {
    return with([](PluginRegistry& r) {
        std::vector<PluginEntry> copies;
        copies.reserve(r.size());
        for (const auto& [id, entry] : r) copies.push_back(entry);
        return copies;
    });
}

bool PluginRegistryState::contains(const std::string& id) {
    return with([&](PluginRegistry& r) { return r.contains(id); });
}

bool PluginRegistryState::register_entry(PluginEntry entry) {
    auto runtime = entry.runtime;
    const std::string id = entry.id;
    const bool inserted = with([&](PluginRegistry& r) { return r.emplace(id, std::move(entry)).second; });
    if (!inserted) {
        // Never started, so nothing of this copy ran; dropping the handle frees it.
        runtime->stop();
        return false;
    }
    start_tasks(runtime, host_);
    diagnostics_.say_line("[插件] 已加载插件 " + id);
    return true;
}

std::optional<PluginEntry> PluginRegistryState::remove(const std::string& id) {
    auto removed = with([&](PluginRegistry& r) -> std::optional<PluginEntry> {
        auto it = r.find(id);
        if (it == r.end()) return std::nullopt;
        PluginEntry entry = std::move(it->second);
        r.erase(it);
        return entry;
    });
    if (removed) removed->runtime->stop();
    return removed;
}

}  // namespace orvel::plugins
