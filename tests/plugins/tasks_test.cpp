// A registered plugin's two background tasks on the test's timers: what a tick runs, when the next
// one comes, and that a deleted plugin's tasks end.
#include "plugin_fixture.h"
#include "tezli/build.h"

namespace orvel::plugins::testing {
namespace {

using namespace std::chrono_literals;
using Delays = std::vector<std::chrono::nanoseconds>;

class Tasks : public PluginFixture {
protected:
    std::string text_of(const std::string& id, std::size_t index) {
        return ok("plugin_ui_tree", {{"id", id}})[index]["text"];
    }
};

TEST_F(Tasks, EveryTickRunsTheLoopBodiesAndTheTopLevelIfsAgain) {
    dir_plugin("p", R"(count = CreateText('')
flip = CreateText('')
while:
  if count == '' (count = 'one', break)
  if count == 'one' (count = 'two')
if flip == '':
  flip = 'on'
  toast 'never shown'
else:
  flip = ''
)");
    ok("plugin_list");
    // Both tasks start at once (on the runtime, not inside the scan), the loop task first.
    EXPECT_EQ(timers->delays(), (Delays{0ns, 0ns}));
    EXPECT_EQ(timers->fire_pending(), 2u);
    // One pass of the loop ran each statement as a block of its own: the break ended only the first.
    EXPECT_EQ(text_of("p", 0), "two");
    EXPECT_EQ(text_of("p", 1), "on");
    EXPECT_EQ(timers->delays(), (Delays{50ms, 50ms}));
    // The top-level `if` is a watch, evaluated again on every tick.
    timers->fire_pending();
    EXPECT_EQ(text_of("p", 1), "");
    timers->fire_pending();
    EXPECT_EQ(text_of("p", 1), "on");
}

TEST_F(Tasks, ASleepInALoopDelaysOnlyThatTask) {
    dir_plugin("p", "while:\n  sleep 1\nif a == a (toast 'tick')\n");
    ok("plugin_list");
    timers->fire_pending();
    EXPECT_EQ(timers->delays(), (Delays{1s, 50ms}));
    timers->fire_pending();  // the loop wakes and pauses; the condition task ticks again
    EXPECT_EQ(timers->delays(), (Delays{50ms, 50ms}));
}

TEST_F(Tasks, APluginWithNothingToRunStillTicks) {
    dir_plugin("p", "name: 'idle'\n");
    ok("plugin_list");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(timers->fire_pending(), 2u);
}

TEST_F(Tasks, ADisabledPluginsLoopsStillChangeItsControls) {
    dir_plugin("p", "t = CreateText('a')\nwhile:\n  t = 'b'\n");
    ok("plugin_list");
    ok("plugin_set_enabled", {{"id", "p"}, {"enabled", false}});
    timers->fire_pending();
    EXPECT_EQ(text_of("p", 0), "b");
}

TEST_F(Tasks, ADeletedPluginsTasksEndAndItsIdLoadsAfreshWithTwoNewOnes) {
    dir_plugin("p", "t = CreateText('')\nwhile:\n  t = 'x'\n");
    ok("plugin_list");
    timers->fire_pending();
    ASSERT_EQ(timers->delays().size(), 2u);
    ok("plugin_delete", {{"id", "p"}});
    EXPECT_EQ(timers->fire_pending(), 2u);
    EXPECT_TRUE(timers->delays().empty()) << "a deleted plugin's task ticked on";

    // Loaded again under the same id: its own two tasks, none of the old ones.
    dir_plugin("p", "t = CreateText('')\n");
    ok("plugin_list");
    EXPECT_EQ(timers->delays(), (Delays{0ns, 0ns}));
}

TEST_F(Tasks, ARegistrationOfATakenIdIsDroppedBeforeAnythingOfItRuns) {
    auto entry = [](const std::string& script) {
        auto built = tezli::build_runtime(script, "/nowhere");
        EXPECT_TRUE(built);
        return PluginEntry{.id = "same", .path = "/nowhere",
                           .runtime = std::make_shared<tezli::SharedRuntime>(std::move(*built))};
    };
    auto first = entry("name: 'first'\n");
    auto second = entry("name: 'second'\n");
    auto second_runtime = second.runtime;
    EXPECT_TRUE(state->register_entry(first));
    EXPECT_FALSE(state->register_entry(second));
    EXPECT_TRUE(second_runtime->stopped());
    EXPECT_EQ(timers->delays().size(), 2u);
    EXPECT_EQ(state->find("same")->runtime, first.runtime);
}

}  // namespace
}  // namespace orvel::plugins::testing
