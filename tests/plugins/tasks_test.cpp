// A registered plugin's two background tasks on the test's timers: what a tick runs, when the next
// one comes, and that a deleted plugin's tasks end.
#include <optional>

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

// A sleep may last for years: deleting the plugin wakes its sleeping listener and loop at once, drops
// their timers, and lets the whole runtime go, instead of leaving them suspended until they fire.
TEST_F(Tasks, DeletingAPluginWakesItsSleepingRunsAndFreesIt) {
    dir_plugin("p", "nap = CreateButton('nap')\nlisten nap.click:\n  toast 'asleep'\n  sleep 3600\n  toast 'woke'\n"
                    "while:\n  sleep 7200\n");
    ok("plugin_list");
    timers->fire_pending();  // the loop falls asleep, the condition task ticks on
    std::weak_ptr<tezli::SharedRuntime> plugin = state->find("p")->runtime;

    std::optional<Result<Json>> answer;
    table.find("plugin_ui_event")->deferred(context, Args("plugin_ui_event", {{"id", "p"}, {"control", "nap"}, {"event", "click"}}),
                                            [&](Result<Json> r) { answer = std::move(r); });
    ASSERT_FALSE(answer);
    EXPECT_EQ(timers->delays(), (Delays{7200s, 50ms, 3600s}));

    ok("plugin_delete", {{"id", "p"}});
    // Both sleeps' timers are gone; the runs go on from the timers (a worker), not on the thread
    // that deleted the plugin.
    EXPECT_FALSE(answer);
    EXPECT_EQ(timers->delays(), (Delays{50ms, 0ns, 0ns}));
    timers->fire_pending();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(*answer) << answer->error().message;
    EXPECT_EQ((**answer)["notify"], (Json::array({{{"kind", "toast"}, {"text", "asleep"}},
                                                 {{"kind", "toast"}, {"text", "插件执行出错: 插件已停止"}}})));
    EXPECT_TRUE(timers->delays().empty()) << "a deleted plugin's task set another timer";
    EXPECT_TRUE(plugin.expired()) << "something still holds the deleted plugin's runtime";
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
