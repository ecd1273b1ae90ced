// The main-loop queue that carries events and replies: work posted from any thread runs on the
// loop's thread in posting order, so an event emitted before a reply reaches the page first.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/shell/shell.h"

namespace orvel::shell {
namespace {

void drain_until(const std::function<bool()>& done) {
    // Generous: a loaded machine may starve the posting thread for a while.
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainLoopQueue, KeepsPostingOrderAcrossThreadsAndBatches) {
    Shell shell;
    constexpr int N = 20000;
    std::vector<int> seen;  // main thread only
    std::atomic<bool> posting_done{false};
    std::thread worker([&] {
        for (int i = 0; i < N; ++i) shell.run_on_main([&seen, i] { seen.push_back(i); });
        posting_done = true;
    });
    // Drain while the worker is still posting, so batches interleave with new posts.
    drain_until([&] { return posting_done && static_cast<int>(seen.size()) == N; });
    worker.join();
    ASSERT_EQ(static_cast<int>(seen.size()), N);
    for (int i = 0; i < N; ++i) ASSERT_EQ(seen[i], i);
}

TEST(MainLoopQueue, WorkPostedWhileRunningComesAfterEverythingAlreadyQueued) {
    Shell shell;
    std::vector<std::string> seen;
    shell.run_on_main([&] {
        seen.push_back("first");
        shell.run_on_main([&] { seen.push_back("posted by first"); });
    });
    shell.run_on_main([&] { seen.push_back("second"); });
    drain_until([&] { return seen.size() == 3; });
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "posted by first"}));
}

}  // namespace
}  // namespace orvel::shell
