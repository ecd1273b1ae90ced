#include "tezli/interpreter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <coroutine>
#include <optional>

#include "tezli/actions.h"
#include "tezli/tokens.h"

namespace orvel::tezli {

namespace {

// Counts one step; false when the run may not take it (then `step_failure` says why). The answer is a
// plain flag so that the step every statement and loop item takes costs no result object.
bool take_step(const SharedRuntime& runtime, Run& run) {
    if (runtime.stopped()) return false;
    ++run.steps;
    return run.host.max_steps == 0 || run.steps <= run.host.max_steps;
}

Result<void> step_failure(const SharedRuntime& runtime) {
    if (runtime.stopped()) return fail("插件已停止");
    return fail("插件执行步数超过上限");
}

bool yield_due(const Run& run) {
    return run.host.yield_every != 0 && run.host.timers && run.steps % run.host.yield_every == 0;
}

// Gives the thread back; the run continues where the timers run it next.
struct YieldAwaiter {
    Timers& timers;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        timers.soon([waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

// Statements that finish at once, without a nested block or a wait. They run on the frame of the
// block that holds them: a loop of such statements costs no coroutine frame per statement.
bool runs_at_once(const Stmt& s) {
    if (const auto* action = s.as<Action>()) return action->kind != Action::Kind::Sleep;
    return !s.as<stmt::If>() && !s.as<stmt::While>() && !s.as<stmt::For>();
}

// The control an assignment sets, found by name once and then kept by position: controls are only
// ever added, never removed or renamed, so the first control of a name stays the first.
class ControlSlot {
public:
    ControlNode* find(PluginRuntime& runtime, const std::string& name) {
        if (index_ < runtime.controls.size() && runtime.controls[index_].name == name) return &runtime.controls[index_];
        auto* node = runtime.find_control(name);
        if (node) index_ = static_cast<std::size_t>(node - runtime.controls.data());
        return node;
    }

private:
    std::size_t index_ = static_cast<std::size_t>(-1);
};

// A value that needs nothing of the runtime: a literal, or a name a loop variable answers.
const std::string* run_local_value(const Expr& expr, const Vars& vars) {
    if (expr.kind == Expr::Kind::Str) return &expr.text;
    if (expr.kind != Expr::Kind::Name) return nullptr;
    const auto it = vars.find(expr.text);
    return it == vars.end() ? nullptr : &it->second;
}

// `name = expr` in one hold of the runtime. `local` is the value when it needs nothing of the
// runtime (found before the lock is taken), else the expression is read under the same hold.
void assign_control(SharedRuntime& runtime, const stmt::Assign& assign, const std::string* local, const Vars& vars,
                    ControlSlot& slot) {
    std::string computed;
    if (!local && assign.expr.kind == Expr::Kind::Num) local = &(computed = number_text(assign.expr.number));
    runtime.with([&](PluginRuntime& r) {
        auto* node = slot.find(r, assign.name);
        if (!node || !node->takes_text()) return;
        if (local) node->text = *local;
        else node->text = eval_expr(assign.expr, r, vars);
    });
}

Result<void> exec_at_once(const RuntimeHandle& runtime, const Stmt& s, Run& run) {
    if (const auto* control = s.as<stmt::Control>()) {
        runtime->with([&](PluginRuntime& r) { r.controls.push_back(make_node(control->name, control->kind)); });
    } else if (const auto* layout = s.as<stmt::Layout>()) {
        runtime->with([&](PluginRuntime& r) {
            if (auto* node = r.find_control(layout->name)) node->layout = layout->layout;
        });
    } else if (const auto* assign = s.as<stmt::Assign>()) {
        ControlSlot slot;
        assign_control(*runtime, *assign, run_local_value(assign->expr, run.vars), run.vars, slot);
    } else if (const auto* action = s.as<Action>()) {
        return exec_action_now(runtime, *action, run);
    }
    // Metadata, listeners and pages mean something only at the top level.
    return ok();
}

// The items of a `for`, produced one at a time: a range of any length costs no memory.
class ForItems {
public:
    static ForItems of(const IterExpr& iter, const PluginRuntime& runtime) {
        ForItems items;
        switch (iter.kind) {
        case IterExpr::Kind::Name:
            if (const auto* control = runtime.find_control(iter.name)) items.list_ = control->list;
            break;
        case IterExpr::Kind::List: items.list_ = iter.items; break;
        case IterExpr::Kind::Range:
        case IterExpr::Kind::RangeStep:
            items.range_ = true;
            items.next_ = iter.start;
            items.end_ = iter.end;
            // A step of 1, 0 or less counts as 1.
            items.step_ = iter.kind == IterExpr::Kind::RangeStep && iter.step > 1 ? iter.step : 1;
            break;
        }
        return items;
    }

    // The next item's text, valid until the following call; none once the items are used up. A
    // number of a range is written into a buffer of the sequence's own, not a new string.
    std::optional<std::string_view> next() {
        if (!range_) {
            if (index_ >= list_.size()) return std::nullopt;
            return std::string_view(list_[index_++]);
        }
        if (finished_ || next_ >= end_) return std::nullopt;
        const std::int64_t value = next_;
        // A counter that would pass the largest 64-bit value ends the sequence.
        if (__builtin_add_overflow(next_, step_, &next_)) finished_ = true;
        const auto written = std::to_chars(number_.data(), number_.data() + number_.size(), value);
        return std::string_view(number_.data(), static_cast<std::size_t>(written.ptr - number_.data()));
    }

private:
    std::vector<std::string> list_;
    std::size_t index_ = 0;
    std::array<char, 24> number_{};  // the longest 64-bit value, sign included
    bool range_ = false;
    bool finished_ = false;
    std::int64_t next_ = 0, end_ = 0, step_ = 1;
};

Task exec_for(const RuntimeHandle& runtime, const stmt::For& loop, Run& run) {
    auto items = runtime->with([&](const PluginRuntime& r) { return ForItems::of(loop.iter, r); });
    // A body of statements that finish at once runs here, statement by statement exactly as
    // exec_block would run it, without a block frame per item.
    const bool flat = std::all_of(loop.body.begin(), loop.body.end(), runs_at_once);
    // Only a nested `for` removes a variable, so a flat body may keep the variable's slot.
    std::string* slot = nullptr;
    // What a flat body's assignments need, worked out once for the whole loop instead of at every
    // step: the control each one sets, and whether its value is the loop variable itself (no other
    // variable changes while a flat body runs).
    struct FlatAssign {
        const stmt::Assign* assign = nullptr;
        bool loop_variable = false;
        ControlSlot control;
    };
    std::vector<FlatAssign> assigns;
    if (flat) {
        assigns.resize(loop.body.size());
        for (std::size_t k = 0; k < loop.body.size(); ++k) {
            if (const auto* assign = loop.body[k].as<stmt::Assign>()) {
                assigns[k].assign = assign;
                assigns[k].loop_variable = assign->expr.kind == Expr::Kind::Name && assign->expr.text == loop.var;
            }
        }
    }
    while (auto item = items.next()) {
        if (!take_step(*runtime, run)) co_return step_failure(*runtime);
        if (yield_due(run)) co_await YieldAwaiter{*run.host.timers};
        // On failure the variable keeps its last value: a later listener of the same run sees it.
        if (!slot) slot = &run.vars[loop.var];
        slot->assign(*item);
        if (!flat) {
            slot = nullptr;
            auto result = co_await exec_block(runtime, loop.body, run);
            if (!result) co_return result;
            continue;
        }
        for (std::size_t k = 0; k < loop.body.size(); ++k) {
            const Stmt& s = loop.body[k];
            if (s.as<stmt::Break>()) break;
            if (!take_step(*runtime, run)) co_return step_failure(*runtime);
            if (yield_due(run)) co_await YieldAwaiter{*run.host.timers};
            if (auto& planned = assigns[k]; planned.assign) {
                const std::string* local =
                    planned.loop_variable ? slot : run_local_value(planned.assign->expr, run.vars);
                assign_control(*runtime, *planned.assign, local, run.vars, planned.control);
                continue;
            }
            auto result = exec_at_once(runtime, s, run);
            if (!result) co_return result;
        }
    }
    run.vars.erase(loop.var);
    co_return ok();
}

// The statements that nest a block or may wait.
Task exec_stmt(const RuntimeHandle& runtime, const Stmt& s, Run& run) {
    if (const auto* branch = s.as<stmt::If>()) {
        const bool holds = runtime->with([&](const PluginRuntime& r) { return eval_cond(branch->cond, r, run.vars); });
        co_return co_await exec_block(runtime, holds ? branch->then_body : branch->else_body, run);
    } else if (const auto* loop = s.as<stmt::While>()) {
        co_return co_await exec_block_pass(runtime, loop->body, run);
    } else if (const auto* loop = s.as<stmt::For>()) {
        co_return co_await exec_for(runtime, *loop, run);
    } else if (const auto* action = s.as<Action>()) {
        co_return co_await exec_action(runtime, *action, run);
    }
    co_return ok();
}

}  // namespace

Task exec_block(const RuntimeHandle& runtime, std::span<const Stmt> stmts, Run& run) {
    for (const Stmt& s : stmts) {
        if (s.as<stmt::Break>()) co_return ok();
        if (!take_step(*runtime, run)) co_return step_failure(*runtime);
        if (yield_due(run)) co_await YieldAwaiter{*run.host.timers};
        // (Not a conditional expression around the co_await: g++ 12 destroys such a temporary twice.)
        Result<void> result;
        if (runs_at_once(s)) result = exec_at_once(runtime, s, run);
        else result = co_await exec_stmt(runtime, s, run);
        if (!result) co_return result;
    }
    co_return ok();
}

Task exec_block_pass(const RuntimeHandle& runtime, std::span<const Stmt> body, Run& run) {
    for (const Stmt& s : body) {
        // Each statement is a block of its own, so a `break` here ends only itself.
        Result<void> result;
        if (const auto* inner = s.as<stmt::While>()) result = co_await exec_block_pass(runtime, inner->body, run);
        else result = co_await exec_block(runtime, std::span<const Stmt>(&s, 1), run);
        if (!result) co_return result;
    }
    co_return ok();
}

namespace {

Task owned_block(RuntimeHandle runtime, Block block, std::shared_ptr<Run> run, BlockRun how) {
    if (how == BlockRun::Pass) co_return co_await exec_block_pass(runtime, *block, *run);
    co_return co_await exec_block(runtime, *block, *run);
}

}  // namespace

void start_block(RuntimeHandle runtime, Block block, std::shared_ptr<Run> run, BlockRun how, Done done) {
    start(owned_block(std::move(runtime), std::move(block), std::move(run), how), std::move(done));
}

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value) || std::trunc(value) == value) return std::to_string(saturating_i64(value));
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

std::string eval_expr(const Expr& expr, const PluginRuntime& runtime, const Vars& vars) {
    switch (expr.kind) {
    case Expr::Kind::Str: return expr.text;
    case Expr::Kind::Num: return number_text(expr.number);
    case Expr::Kind::Name: {
        if (const auto it = vars.find(expr.text); it != vars.end()) return it->second;
        const auto* control = runtime.find_control(expr.text);
        return control ? control->text : std::string();
    }
    case Expr::Kind::Selected: {
        const auto* control = runtime.find_control(expr.text);
        return control && control->selected ? *control->selected : std::string();
    }
    }
    return {};
}

bool eval_cond(const Cond& cond, const PluginRuntime& runtime, const Vars& vars) {
    const auto selected = [&] {
        const auto* control = runtime.find_control(cond.control);
        return control && control->selected.has_value();
    };
    switch (cond.kind) {
    case Cond::Kind::Eq: return eval_expr(cond.left, runtime, vars) == eval_expr(cond.right, runtime, vars);
    case Cond::Kind::Ne: return eval_expr(cond.left, runtime, vars) != eval_expr(cond.right, runtime, vars);
    case Cond::Kind::IsSelect: return selected();
    case Cond::Kind::NotSelect: return !selected();
    }
    return false;
}

}  // namespace orvel::tezli
