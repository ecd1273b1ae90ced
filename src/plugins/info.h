#pragma once
// What the page reads about the loaded plugins: the information list and the page injections.
#include <string>

#include "platform/json.h"
#include "plugins/registry.h"

namespace orvel::plugins {

// One object per registered plugin {id, name, version, description, icon, enabled, builtin,
// hasControls}, sorted by name (by the bytes of the text, a stable sort). The icon is the plugin's
// folder joined with the script's icon path, as text.
Json plugin_info_list(PluginRegistryState& state);

// One group {pluginId, pluginName, controls, overrides} per enabled plugin that adds controls or
// text overrides to `page`.
Json page_inject_groups(PluginRegistryState& state, const std::string& page);

// The plugin's control tree; none when the id is not registered.
std::optional<Json> plugin_tree_of(PluginRegistryState& state, const std::string& id);

}  // namespace orvel::plugins
