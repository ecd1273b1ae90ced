#pragma once
// Runs blocks of statements against one plugin's shared runtime. Values are texts; conditions are
// used at once and never stored. The runtime's lock is taken for each statement's own step and never
// held while a nested block runs, a `sleep` waits or a file operation works.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/opener.h"
#include "tezli/ast.h"
#include "tezli/runtime.h"
#include "tezli/task.h"
#include "tezli/timers.h"
#include "tezli/ui_json.h"

namespace orvel::tezli {

// What a run may reach outside its runtime.
struct Host {
    std::shared_ptr<Opener> opener;  // the system opener, or a test's fake
    std::shared_ptr<Timers> timers;  // resumes a sleeping run
    // Off only where the script is not the user's own (the fuzzer): then the file actions fail at
    // once instead of touching the disk.
    bool file_actions = true;
    // A run fails once it has taken this many steps (statements and `for` items); 0 sets no limit.
    // Only a host that runs scripts it did not choose sets one.
    std::uint64_t max_steps = 0;
    // After every this many steps the run hands its thread back and continues through `timers` (a
    // wait of zero), so a script that loops for a long time or for ever shares the workers with
    // everything else instead of holding one; 0 never hands it back.
    std::uint64_t yield_every = 0;
};

// Loop variables; only `for` writes them.
using Vars = std::unordered_map<std::string, std::string>;

// The state of one run: one event dispatch, or one tick of a background task.
struct Run {
    explicit Run(Host h) : host(std::move(h)) {}
    Host host;
    std::vector<Notify> notes;  // popups, toasts and the answers of exists and listFiles, in order
    Vars vars;
    std::uint64_t steps = 0;
};

// The statements in order; the first failure ends the block, and `break` ends it with success.
Task exec_block(const RuntimeHandle& runtime, std::span<const Stmt> stmts, Run& run);
// One pass of a `while` body: each statement as a block of its own, a nested `while` as one pass.
Task exec_block_pass(const RuntimeHandle& runtime, std::span<const Stmt> body, Run& run);

// Starts one of the runtime's kept blocks (a listener body, a loop body for one pass, a top-level
// `if`) from this thread. The run owns its handles, so the caller may drop its own at once; `done`
// is called once, on whichever thread finishes the run.
enum class BlockRun { Whole, Pass };
void start_block(RuntimeHandle runtime, Block block, std::shared_ptr<Run> run, BlockRun how, Done done);

std::string eval_expr(const Expr& expr, const PluginRuntime& runtime, const Vars& vars);
bool eval_cond(const Cond& cond, const PluginRuntime& runtime, const Vars& vars);

// A number as the language writes it: whole values without a fraction (saturating at 64 bits),
// others as the shortest decimal that reads back the same, never in exponent form.
std::string number_text(double value);

}  // namespace orvel::tezli
