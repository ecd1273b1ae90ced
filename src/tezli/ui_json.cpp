#include "tezli/ui_json.h"

namespace orvel::tezli {

Json control_to_json(const ControlNode& node) {
    return Json{
        {"name", node.name},
        {"type", type_text(node.type)},
        {"text", node.text},
        {"layout", node.layout},
        {"list", node.list},
        {"checked", node.checked},
        {"selected", json_or_null(node.selected)},
        {"lineLength", json_or_null(node.line_length)},
        {"portrait", node.portrait},
    };
}

Json controls_to_json(const std::vector<ControlNode>& controls) {
    Json tree = Json::array();
    for (const auto& node : controls) tree.push_back(control_to_json(node));
    return tree;
}

Json page_inject_controls_to_json(const PluginRuntime& runtime, std::string_view page) {
    const std::string key(page);
    const auto controls = runtime.pages.find(key);
    const auto overrides = runtime.page_overrides.find(key);
    Json texts = Json::object();
    if (overrides != runtime.page_overrides.end())
        for (const auto& [name, text] : overrides->second) texts[name] = text;
    return Json{
        {"controls", controls == runtime.pages.end() ? Json::array() : controls_to_json(controls->second)},
        {"overrides", std::move(texts)},
    };
}

Json notify_to_json(const Notify& notify) {
    return Json{{"kind", notify.kind == Notify::Kind::Popup ? "popup" : "toast"}, {"text", notify.text}};
}

Json notifications_to_json(const std::vector<Notify>& notes) {
    Json out = Json::array();
    for (const auto& n : notes) out.push_back(notify_to_json(n));
    return out;
}

}  // namespace orvel::tezli
