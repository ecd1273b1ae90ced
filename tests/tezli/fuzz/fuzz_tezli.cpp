// Feeds arbitrary text through the whole language: tokenizer, parser, runtime build, and every
// listener, loop and top-level `if` run, with the file actions off and a step budget so that endless
// ranges end. Sleeps fire at once; the opener records nothing and opens nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tezli/build.h"
#include "tezli/interpreter.h"
#include "tezli/ui_json.h"
#include "fakes.h"

namespace {

using namespace orvel;
using namespace orvel::tezli;

constexpr std::uint64_t FUZZ_STEP_BUDGET = 20000;

class NoOpener final : public Opener {
public:
    Result<void> open(const std::string&) override { return {}; }
};

void run_all(const RuntimeHandle& runtime, const std::vector<Block>& blocks, bool pass, testing::QueuedTimers& timers,
             const Host& host) {
    Run run(host);
    for (const auto& block : blocks) {
        bool finished = false;
        start(pass ? exec_block_pass(runtime, *block, run) : exec_block(runtime, *block, run),
              [&](Result<void>) { finished = true; });
        while (!finished && timers.fire_next()) {
        }
        if (!finished) __builtin_trap();  // a run that neither ends nor waits is a fault
    }
    (void)notifications_to_json(run.notes).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    auto built = build_runtime(script, "/nonexistent/plugins/fuzz");
    if (!built) return 0;
    auto runtime = std::make_shared<SharedRuntime>(std::move(*built));
    auto timers = std::make_shared<testing::QueuedTimers>();
    const Host host{std::make_shared<NoOpener>(), timers, /*file_actions=*/false, FUZZ_STEP_BUDGET};

    std::vector<Block> listeners, loops, watch;
    runtime->with([&](const PluginRuntime& r) {
        for (const auto& l : r.listeners) listeners.push_back(l.body);
        loops = r.loops;
        watch = r.watch_blocks;
        for (const auto& [page, _] : r.pages) (void)page_inject_controls_to_json(r, page).dump(-1, ' ', false, Json::error_handler_t::replace);
    });
    run_all(runtime, listeners, false, *timers, host);
    run_all(runtime, loops, true, *timers, host);
    run_all(runtime, watch, false, *timers, host);
    runtime->with([](const PluginRuntime& r) { (void)controls_to_json(r.controls).dump(-1, ' ', false, Json::error_handler_t::replace); });
    return 0;
}
