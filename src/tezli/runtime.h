#pragma once
// One plugin's whole interpreter state: its metadata, its control tree, the pages it adds to the
// launcher, and the parsed code that runs later on events and on its background tasks.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tezli/ast.h"
#include "tezli/sleepers.h"

namespace orvel::tezli {

struct Meta {
    std::string name, version, description, icon, min;
};

enum class ControlType { Button, Text, Input, List, Toggle, Image, Line };

// The type text the page draws a control by.
std::string_view type_text(ControlType type);

// One control as the page shows it. Names are not unique: every look-up finds the first.
struct ControlNode {
    std::string name;
    ControlType type = ControlType::Text;
    std::string text;  // label (button, toggle), shown text (text, image), placeholder (input)
    std::string layout = "left";
    std::vector<std::string> list;  // list controls only
    bool checked = false;
    std::optional<std::string> selected;
    std::optional<std::int64_t> line_length;  // line controls only
    bool portrait = false;                    // line controls only

    // Whether an assignment may set `text`.
    bool takes_text() const;
};

// The one rule by which every declaration, at the top level, in a page or at run time, makes a node.
ControlNode make_node(const std::string& name, const ControlKind& kind);

// Code kept for later runs. It never changes after the build, so runs share it instead of copying.
using Block = std::shared_ptr<const StmtList>;

struct Listener {
    ListenerTarget target;
    std::string event;  // the event after the dot for a control listener; empty for a global one
    Block body;
};

struct PluginRuntime {
    Meta meta;
    std::vector<ControlNode> controls;  // the only field that changes after the build
    std::vector<Listener> listeners;
    std::vector<Block> loops;         // the body of each top-level `while`
    std::vector<Block> watch_blocks;  // each top-level `if`, as a block of that one statement
    std::filesystem::path base_dir;   // relative action paths resolve against it
    std::map<std::string, std::vector<ControlNode>> pages;
    std::map<std::string, std::map<std::string, std::string>> page_overrides;

    const ControlNode* find_control(std::string_view name) const;
    ControlNode* find_control(std::string_view name);

    // A path text or one of the eight path words as a file-system path (see runtime.cpp).
    std::filesystem::path resolve_path(std::string_view text) const;
};

// A runtime shared between a plugin's registry entry, its background tasks and every running event.
// Each statement takes the lock for its own short step; nothing holds it across a wait, a nested block
// or a file operation.
class SharedRuntime {
public:
    explicit SharedRuntime(PluginRuntime runtime) : runtime_(std::move(runtime)) {}

    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        return f(runtime_);
    }

    // Once the plugin is deleted or replaced, its background tasks end at their next tick, every run
    // still going fails at its next statement, and every run asleep in `sleep` is woken to fail at
    // once, so an old copy of a plugin never keeps acting nor stays in memory.
    void stop() {
        stopped_.store(true, std::memory_order_relaxed);
        sleepers_.wake_all();
    }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // The runs waiting in `sleep`, for `stop` to wake.
    Sleepers& sleepers() { return sleepers_; }

private:
    std::mutex mutex_;  // guards runtime_
    PluginRuntime runtime_;
    std::atomic<bool> stopped_{false};
    Sleepers sleepers_;
};

using RuntimeHandle = std::shared_ptr<SharedRuntime>;

}  // namespace orvel::tezli
