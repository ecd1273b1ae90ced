#pragma once
// The JSON the page draws a plugin from: control trees, page injections and notifications. The page
// reads these keys alone, so every member is always present; a missing value is null or empty.
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "tezli/runtime.h"

namespace orvel::tezli {

// One notification raised by a script: a popup stays until closed, a toast shows briefly.
struct Notify {
    enum class Kind { Popup, Toast };
    Kind kind = Kind::Toast;
    std::string text;

    bool operator==(const Notify&) const = default;
};

Json control_to_json(const ControlNode& node);
Json controls_to_json(const std::vector<ControlNode>& controls);
// {controls, overrides} of the plugin's block for one page ("home", "version"); empty when it has none.
Json page_inject_controls_to_json(const PluginRuntime& runtime, std::string_view page);
Json notify_to_json(const Notify& notify);
Json notifications_to_json(const std::vector<Notify>& notes);

}  // namespace orvel::tezli
