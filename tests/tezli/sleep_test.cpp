// Sleeping runs on the process's real runtime: they hold no worker and no lock while they wait.
#include <gtest/gtest.h>

#include <future>

#include "platform/runtime.h"
#include "tezli/build.h"
#include "tezli/interpreter.h"

namespace orvel::tezli {
namespace {

using namespace std::chrono_literals;

// A built runtime together with the body of its first listener, so a test can start that body
// directly without firing an event.
struct Plugin {
    RuntimeHandle runtime;
    Block body;
};

// The script must hold at least one `listen` block, because `at(0)` throws on an empty list. The
// body is taken out inside `with`, the way all access to the built runtime goes.
Plugin plugin(const std::string& script) {
    auto built = build_runtime(script, "/p/demo");
    EXPECT_TRUE(built) << built.error().message;
    auto runtime = std::make_shared<SharedRuntime>(std::move(*built));
    auto body = runtime->with([](const PluginRuntime& r) { return r.listeners.at(0).body; });
    return {runtime, body};
}

// No opener is given, so scripts started with this run must not open anything. The timers are the
// process's real ones, which makes sleeps take real time.
std::shared_ptr<Run> fresh_run() { return std::make_shared<Run>(Host{nullptr, runtime_timers()}); }

TEST(Sleep, ManySleepingRunsLeaveTheWorkersFree) {
    // The text is set just before the sleep, so reading "asleep" later shows that a run got as far
    // as its wait. An hour is far beyond the 60 s limit below, so no sleeper wakes during the
    // test.
    auto sleeper = plugin("t = CreateText('')\nlisten go.click:\n  t = 'asleep'\n  sleep 3600\n  toast 'woke'\n");
    // Far more sleeping runs than workers, each started from a worker as a command would be.
    const unsigned count = runtime::worker_count() * 4;
    // Counts the `start_block` calls that have returned. If a sleep held its worker, the call
    // would not return and the count would never reach `count`. It is shared because tasks may
    // outlive the test body.
    auto started = std::make_shared<std::atomic<unsigned>>(0);
    for (unsigned i = 0; i < count; ++i) {
        runtime::spawn([sleeper, started] {
            start_block(sleeper.runtime, sleeper.body, fresh_run(), BlockRun::Whole, [](Result<void>) {});
            ++*started;
        });
    }
    // A later command still gets a worker, and the sleepers' runtime lock is free.
    auto seen = std::make_shared<std::promise<std::string>>();
    auto answer = seen->get_future();
    runtime::spawn([seen, sleeper, started, count] {
        while (started->load() < count) std::this_thread::yield();
        // This read needs the runtime's lock, so it would hang if a sleeping run kept it.
        seen->set_value(sleeper.runtime->with([](const PluginRuntime& r) { return r.controls.at(0).text; }));
    });
    // The fatal check keeps `get()` below from blocking without limit.
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << "a command waited for a worker behind sleeping runs";
    EXPECT_EQ(answer.get(), "asleep");
}

TEST(Sleep, TheRunContinuesAfterTheWait) {
    auto p = plugin("listen go.click:\n  toast 'before'\n  sleep 1\n  toast 'after'\n");
    auto run = fresh_run();
    auto finished = std::make_shared<std::promise<Result<void>>>();
    auto outcome = finished->get_future();
    // Taken before the spawn, so the measured span covers the whole sleep and the lower bound
    // holds however late the worker starts.
    const auto began = std::chrono::steady_clock::now();
    runtime::spawn([p, run, finished] {
        start_block(p.runtime, p.body, run, BlockRun::Whole, [finished](Result<void> r) { finished->set_value(std::move(r)); });
    });
    ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(outcome.get());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
    ASSERT_EQ(run->notes.size(), 2u);
    EXPECT_EQ(run->notes[0].text, "before");
    EXPECT_EQ(run->notes[1].text, "after");
}

// Timers that fire on other threads while the sleeping run is still handing itself over: every run
// must finish exactly once, with its notifications in order.
TEST(Sleep, ShortWaitsResumeSafelyAcrossThreads) {
    Action nap{Action::Kind::Sleep, {}, {}, 0.001};
    Action mark{Action::Kind::Toast, "tick", {}, 0};
    // The upper bound is excluded: 0 to 20 by 1 gives 20 passes, whose 20 "tick" notes plus the
    // final "end" make the 21 checked below.
    IterExpr range{IterExpr::Kind::Range, {}, {}, 0, 20, 1};
    StmtList body;
    body.push_back(Stmt{nap});
    body.push_back(Stmt{mark});
    StmtList script;
    script.push_back(Stmt{stmt::For{"i", range, std::move(body)}});
    script.push_back(Stmt{Action{Action::Kind::Toast, "end", {}, 0}});
    const Block block = std::make_shared<const StmtList>(std::move(script));
    auto runtime = std::make_shared<SharedRuntime>(PluginRuntime{});

    constexpr int RUNS = 64;
    auto remaining = std::make_shared<std::atomic<int>>(RUNS);
    auto all_done = std::make_shared<std::promise<void>>();
    std::vector<std::shared_ptr<tezli::Run>> runs;
    for (int i = 0; i < RUNS; ++i) runs.push_back(fresh_run());
    for (const auto& run : runs) {
        runtime::spawn([=] {
            start_block(runtime, block, run, BlockRun::Whole, [remaining, all_done](Result<void> r) {
                EXPECT_TRUE(r);
                // The decrement is atomic, so just one callback sees zero; a second `set_value`
                // would throw.
                if (--*remaining == 0) all_done->set_value();
            });
        });
    }
    ASSERT_EQ(all_done->get_future().wait_for(120s), std::future_status::ready);
    for (const auto& run : runs) {
        ASSERT_EQ(run->notes.size(), 21u);
        EXPECT_EQ(run->notes.back().text, "end");
    }
}

}  // namespace
}  // namespace orvel::tezli
