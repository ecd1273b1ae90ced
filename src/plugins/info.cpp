#include "plugins/info.h"

#include <algorithm>

#include "platform/text.h"
#include "tezli/ui_json.h"

namespace orvel::plugins {

namespace {

std::string icon_path(const PluginEntry& entry) {
    const std::string icon = text_or_empty(entry.manifest, "icon");
    if (icon.empty()) return {};
    return orvel::utf8_lossy((entry.path / icon).string());
}

}  // namespace

Json plugin_info_list(PluginRegistryState& state) {
    std::vector<Json> infos = state.with([](PluginRegistry& registry) {
        std::vector<Json> out;
        for (const auto& [id, entry] : registry) {
            const bool has_controls = entry.runtime->with([](const tezli::PluginRuntime& r) { return !r.controls.empty(); });
            // Member by member: a braced list would build every pair as an array first and copy it.
            Json& info = out.emplace_back(Json::object());
            info["id"] = entry.id;
            info["name"] = text_or_empty(entry.manifest, "name");
            info["version"] = text_or_empty(entry.manifest, "version");
            info["description"] = text_or_empty(entry.manifest, "description");
            info["icon"] = icon_path(entry);
            info["enabled"] = entry.enabled;
            info["builtin"] = entry.builtin;
            info["hasControls"] = has_controls;
        }
        return out;
    });
    std::stable_sort(infos.begin(), infos.end(), [](const Json& a, const Json& b) {
        return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
    });
    Json list = Json::array();
    for (auto& info : infos) list.push_back(std::move(info));
    return list;
}

Json page_inject_groups(PluginRegistryState& state, const std::string& page) {
    Json groups = Json::array();
    for (const auto& entry : state.entries()) {
        if (!entry.enabled) continue;
        auto inject = entry.runtime->with([&](const tezli::PluginRuntime& r) { return tezli::page_inject_controls_to_json(r, page); });
        auto& controls = inject["controls"];
        auto& overrides = inject["overrides"];
        if (controls.empty() && overrides.empty()) continue;
        groups.push_back(Json{{"pluginId", entry.id},
                              {"pluginName", text_or_empty(entry.manifest, "name")},
                              {"controls", std::move(controls)},
                              {"overrides", std::move(overrides)}});
    }
    return groups;
}

std::optional<Json> plugin_tree_of(PluginRegistryState& state, const std::string& id) {
    return state.with([&](PluginRegistry& registry) -> std::optional<Json> {
        const auto it = registry.find(id);
        if (it == registry.end()) return std::nullopt;
        return it->second.runtime->with([](const tezli::PluginRuntime& r) { return tezli::controls_to_json(r.controls); });
    });
}

}  // namespace orvel::plugins
