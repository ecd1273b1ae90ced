/*
 * Turns parsed control declarations into the nodes a page shows, looks those nodes up by name, and
 * maps the path texts of actions to file-system paths. make_node fills a node from its parsed
 * kind, and find_control later scans the runtime's controls for it. Nothing here locks, so callers
 * sharing a runtime go through SharedRuntime::with.
 */
#include "tezli/runtime.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvel::tezli {

namespace fs = std::filesystem;

std::string_view type_text(ControlType type) {
    switch (type) {
    case ControlType::Button: return "button";
    case ControlType::Text: return "text";
    case ControlType::Input: return "input";
    case ControlType::List: return "list";
    case ControlType::Toggle: return "toggle";
    case ControlType::Image: return "image";
    case ControlType::Line: return "line";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new type is left out.
    return "text";
}

// Images also keep their content in `text`, yet are refused here, as are lists and lines.
bool ControlNode::takes_text() const {
    return type == ControlType::Text || type == ControlType::Input || type == ControlType::Button ||
           type == ControlType::Toggle;
}

ControlNode make_node(const std::string& name, const ControlKind& kind) {
    using K = ControlKind::Kind;
    // Fields a case leaves alone keep their defaults, so a list has empty text and every node
    // starts unchecked with layout "left".
    ControlNode node;
    node.name = name;
    switch (kind.kind) {
    case K::Button: node.type = ControlType::Button, node.text = kind.text; break;
    case K::Text: node.type = ControlType::Text, node.text = kind.text; break;
    case K::Input: node.type = ControlType::Input, node.text = kind.text; break;
    case K::Toggle: node.type = ControlType::Toggle, node.text = kind.text; break;
    case K::Image: node.type = ControlType::Image, node.text = kind.text; break;
    case K::List: node.type = ControlType::List, node.list = kind.items; break;
    case K::Line:
        node.type = ControlType::Line;
        node.line_length = kind.length;
        node.portrait = kind.portrait;
        break;
    }
    return node;
}

// The pointer aims into the vector, so adding or removing controls can leave it dangling.
const ControlNode* PluginRuntime::find_control(std::string_view name) const {
    const auto it = std::find_if(controls.begin(), controls.end(), [&](const ControlNode& c) { return c.name == name; });
    return it == controls.end() ? nullptr : &*it;
}

ControlNode* PluginRuntime::find_control(std::string_view name) {
    // as_const selects the const overload; without it this would call itself forever. Casting
    // const away is sound because this object is not const here.
    return const_cast<ControlNode*>(std::as_const(*this).find_control(name));
}

// The words name folders around the plugin's base folder; they never reach the game folder. Actions
// are not confined: a plugin is a program its user installed, and acting on files is its job.
fs::path PluginRuntime::resolve_path(std::string_view text) const {
    // The parent of the base folder, or the base folder itself when it has none.
    const fs::path trimmed = base_dir.has_filename() ? base_dir : base_dir.parent_path();
    // With base_dir "/a/plugins/foo" or "/a/plugins/foo/" the parent is "/a/plugins"; a lone "foo"
    // or the root stands for itself.
    const fs::path parent = trimmed.has_relative_path() && !trimmed.parent_path().empty() ? trimmed.parent_path() : trimmed;
    if (text == "today") {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
        // A relative path of digits, not joined to base_dir; clocks before the epoch give 0.
        return fs::path(std::to_string(std::max<std::int64_t>(seconds, 0)));
    }
    if (text == "game-dir" || text == "launcher-dir") return parent;
    if (text == "music-dir") return parent / "music_library";
    if (text == "game-saves") return parent / "saves";
    if (text == "versions-dir") return parent / "versions";
    if (text == "plugin-dir") return base_dir;
    if (text == "backup-folder") return base_dir / "backup";
    fs::path path(text);
    if (path.is_absolute()) return path;
    return base_dir / path;
}

}  // namespace orvel::tezli
