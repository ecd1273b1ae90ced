#include "plugins/tasks.h"

#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "tezli/ui_json.h"

namespace orvel::plugins {

namespace {

using tezli::Block;
using tezli::BlockRun;
using tezli::Run;
using tezli::RuntimeHandle;

// Runs blocks one after the other with one shared run. A block that finishes at once is followed in
// the same loop (no stack grows with the number of blocks); one that waits continues the sequence
// from the thread where it finishes.
class Sequence : public std::enable_shared_from_this<Sequence> {
public:
    using AfterEach = std::function<void(Run&, Result<void>)>;

    Sequence(RuntimeHandle runtime, std::vector<Block> blocks, std::shared_ptr<Run> run, BlockRun how,
             AfterEach after_each, std::function<void()> finished)
        : runtime_(std::move(runtime)), blocks_(std::move(blocks)), run_(std::move(run)), how_(how),
          after_each_(std::move(after_each)), finished_(std::move(finished)) {}

    void go() {
        while (next_ < blocks_.size()) {
            // 0: the block still runs; 1: it finished before start_block returned; 2: the loop left.
            auto handed_over = std::make_shared<std::atomic<int>>(0);
            tezli::start_block(runtime_, blocks_[next_++], run_, how_,
                               [self = shared_from_this(), handed_over](Result<void> outcome) {
                                   if (self->after_each_) self->after_each_(*self->run_, std::move(outcome));
                                   if (handed_over->exchange(1) == 2) self->go();
                               });
            if (handed_over->exchange(2) == 0) return;
        }
        finished_();
    }

private:
    RuntimeHandle runtime_;
    std::vector<Block> blocks_;
    std::shared_ptr<Run> run_;
    BlockRun how_;
    AfterEach after_each_;
    std::function<void()> finished_;
    std::size_t next_ = 0;
};

// One background task: a tick runs its blocks, and the next tick comes TASK_PERIOD after it ends.
class BackgroundTask : public std::enable_shared_from_this<BackgroundTask> {
public:
    using BlocksOf = std::function<std::vector<Block>(tezli::SharedRuntime&)>;
    // `blocks_of` gives the blocks of one tick.
    BackgroundTask(RuntimeHandle runtime, tezli::Host host, BlockRun how, BlocksOf blocks_of)
        : runtime_(std::move(runtime)), host_(std::move(host)), how_(how), blocks_of_(std::move(blocks_of)) {}

    void schedule(std::chrono::milliseconds delay) {
        // The task's next tick: it ends there when the plugin was stopped in the meantime.
        (void)host_.timers->after(delay, [self = shared_from_this()] { self->tick(); });
    }

private:
    void tick() {
        if (runtime_->stopped()) return;  // the plugin was deleted or replaced: the task ends here
        auto self = shared_from_this();
        // Failures of background blocks are not shown anywhere; the next block and tick go on.
        auto sequence = std::make_shared<Sequence>(runtime_, blocks_of_(*runtime_), std::make_shared<Run>(host_), how_, nullptr,
                                                   [self] {
                                                       // A stopped plugin's task sets no further timer
                                                       // that would keep its runtime for one more period.
                                                       if (!self->runtime_->stopped()) self->schedule(TASK_PERIOD);
                                                   });
        sequence->go();
    }

    RuntimeHandle runtime_;
    tezli::Host host_;
    BlockRun how_;
    BlocksOf blocks_of_;
};

}  // namespace

tezli::Host plugin_host(std::shared_ptr<Opener> opener, std::shared_ptr<tezli::Timers> timers) {
    return tezli::Host{.opener = std::move(opener), .timers = std::move(timers), .file_actions = true, .max_steps = 0,
                       .yield_every = STEPS_PER_SLICE};
}

void start_tasks(const RuntimeHandle& runtime, const tezli::Host& host) {
    // The loop task keeps the bodies it copied at its start; the condition task reads the list again
    // on every tick.
    auto loops = runtime->with([](const tezli::PluginRuntime& r) { return r.loops; });
    auto loop_task = std::make_shared<BackgroundTask>(runtime, host, BlockRun::Pass,
                                                      [loops](tezli::SharedRuntime&) { return loops; });
    auto condition_task = std::make_shared<BackgroundTask>(runtime, host, BlockRun::Whole, [](tezli::SharedRuntime& r) {
        return r.with([](const tezli::PluginRuntime& p) { return p.watch_blocks; });
    });
    // The first ticks run on the runtime's workers, not on the thread that registers the plugin.
    loop_task->schedule(std::chrono::milliseconds(0));
    condition_task->schedule(std::chrono::milliseconds(0));
}

void dispatch_event(const RuntimeHandle& runtime, const tezli::Host& host, const tezli::ListenerTarget& target,
                    const std::string& event, std::function<void(DispatchResult)> done) {
    auto bodies = runtime->with([&](const tezli::PluginRuntime& r) {
        std::vector<Block> found;
        for (const auto& listener : r.listeners)
            if (listener.target == target && (listener.event.empty() || listener.event == event))
                found.push_back(listener.body);
        return found;
    });
    auto run = std::make_shared<Run>(host);
    auto finish = [runtime, run, done = std::move(done)] {
        auto tree = runtime->with([](const tezli::PluginRuntime& r) { return tezli::controls_to_json(r.controls); });
        done(DispatchResult{std::move(run->notes), std::move(tree)});
    };
    auto sequence = std::make_shared<Sequence>(
        runtime, std::move(bodies), run, BlockRun::Whole,
        [](Run& r, Result<void> outcome) {
            if (!outcome)
                r.notes.push_back({tezli::Notify::Kind::Toast, fmt::format("插件执行出错: {}", outcome.error().message)});
        },
        std::move(finish));
    sequence->go();
}

}  // namespace orvel::plugins
