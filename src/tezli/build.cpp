/*
 * Turns script text into a plugin's runtime in two sweeps over the parsed top level. The first
 * takes metadata alone; the second walks the statements in script order, filling controls and
 * pages and moving the bodies of listeners and loops into shared constant blocks for later runs.
 * Order matters in that second sweep: a layout or an assignment reaches only controls declared
 * above it.
 */
#include "tezli/build.h"

#include "tezli/interpreter.h"
#include "tezli/parser.h"
#include "tezli/tokens.h"

namespace orvel::tezli {

namespace {

// A repeated key overwrites the earlier value, so the last line of a key wins.
void set_meta(Meta& meta, const stmt::MetaLine& line) {
    if (line.key == "name") meta.name = line.value;
    else if (line.key == "version") meta.version = line.value;
    else if (line.key == "description") meta.description = line.value;
    else if (line.key == "icon") meta.icon = line.value;
    else if (line.key == "min") meta.min = line.value;
}

// Only the first control of the name is changed; a name that matches none leaves the list as it
// was.
void set_layout(std::vector<ControlNode>& controls, const stmt::Layout& layout) {
    for (auto& node : controls) {
        if (node.name != layout.name) continue;
        node.layout = layout.layout;
        return;
    }
}

// The shared pointer lets a run keep its block alive by itself, and the const element type keeps
// runs from changing it.
Block share(StmtList stmts) { return std::make_shared<const StmtList>(std::move(stmts)); }

// A page's own controls are not visible to its assignments: names find top-level controls only.
void add_page(PluginRuntime& runtime, const stmt::Page& page) {
    std::vector<ControlNode> controls;
    std::map<std::string, std::string> overrides;
    const Vars no_vars;
    for (const auto& s : page.body) {
        // Override values are fixed here, against the top-level controls read so far: a name
        // declared further down the script gives an empty text.
        if (const auto* control = s.as<stmt::Control>()) controls.push_back(make_node(control->name, control->kind));
        else if (const auto* layout = s.as<stmt::Layout>()) set_layout(controls, *layout);
        else if (const auto* assign = s.as<stmt::Assign>()) overrides[assign->name] = eval_expr(assign->expr, runtime, no_vars);
    }
    // A later page of the same name replaces both the controls and the overrides of the earlier
    // one.
    runtime.pages[page.name] = std::move(controls);
    runtime.page_overrides[page.name] = std::move(overrides);
}

}  // namespace

Result<PluginRuntime> build_runtime(std::string_view script, std::filesystem::path base_dir) {
    ORVEL_TRY(lines, tokenize(script));
    ORVEL_TRY(top, parse(std::move(lines)));

    PluginRuntime runtime;
    for (const auto& s : top)
        if (const auto* meta = s.as<stmt::MetaLine>()) set_meta(runtime.meta, *meta);
    runtime.base_dir = std::move(base_dir);

    const Vars no_vars;
    for (auto& s : top) {
        if (s.as<stmt::If>()) {
            // The whole `if` is kept as a block of one statement, so its condition is evaluated
            // anew whenever the block runs.
            runtime.watch_blocks.push_back(share(StmtList{std::move(s)}));
        } else if (const auto* control = s.as<stmt::Control>()) {
            runtime.controls.push_back(make_node(control->name, control->kind));
        } else if (const auto* layout = s.as<stmt::Layout>()) {
            set_layout(runtime.controls, *layout);
        } else if (const auto* assign = s.as<stmt::Assign>()) {
            // The text is copied now: after `a = b`, a later change of `b` does not reach `a`.
            auto value = eval_expr(assign->expr, runtime, no_vars);
            if (auto* node = runtime.find_control(assign->name); node && node->takes_text()) node->text = std::move(value);
        } else if (auto* listen = std::get_if<stmt::Listen>(&s.node)) {
            runtime.listeners.push_back({listen->target, listen->event, share(std::move(listen->body))});
        } else if (auto* loop = std::get_if<stmt::While>(&s.node)) {
            runtime.loops.push_back(share(std::move(loop->body)));
        } else if (const auto* page = s.as<stmt::Page>()) {
            add_page(runtime, *page);
        }
        // A `for`, `break` or action at the top level never runs.
    }
    return runtime;
}

}  // namespace orvel::tezli
