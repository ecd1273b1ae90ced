// On the process's real runtime: listeners that sleep or never end hold no worker, so other plugins'
// events and every other command still answer, and deleting the plugin ends its endless and its
// sleeping runs.
#include <algorithm>
#include <future>

#include "plugin_fixture.h"
#include "platform/runtime.h"

namespace orvel::plugins::testing {
namespace {

using namespace std::chrono_literals;

class Responsiveness : public PluginFixture {
protected:
    void SetUp() override { start(tezli::runtime_timers()); }

    // Calls through the dispatcher's task path, as the page does; the answer arrives on a future.
    std::future<Result<Json>> send(const std::string& name, const Json& args) {
        auto answer = std::make_shared<std::promise<Result<Json>>>();
        auto future = answer->get_future();
        invoke(table, name, args, context, [answer](Result<Json> r) { answer->set_value(std::move(r)); });
        return future;
    }
};

TEST_F(Responsiveness, SleepingAndEndlessListenersBlockNoOtherEventOrCommand) {
    dir_plugin("stuck", R"(t = CreateText('')
nap = CreateButton('nap')
spin = CreateButton('spin')
listen nap.click (sleep 3600)
listen spin.click:
  for i in 0..99999999999999999999:
    t = i
listen hang:
  sleep 3600
)");
    dir_plugin("quick", "b = CreateButton('b')\nlisten b.click (toast 'answered')\nlisten hang (toast 'heard')\n");
    ASSERT_EQ(ok("plugin_list").size(), 2u);

    // More stuck listeners than the runtime has workers, each one command in flight.
    const unsigned crowd = runtime::worker_count() * 2;
    std::vector<std::future<Result<Json>>> stuck;
    for (unsigned i = 0; i < crowd; ++i) {
        stuck.push_back(send("plugin_ui_event", {{"id", "stuck"}, {"control", i % 2 ? "nap" : "spin"}, {"event", "click"}}));
        stuck.push_back(send("plugin_emit_event", {{"event", "hang"}}));
    }

    auto other = send("plugin_ui_event", {{"id", "quick"}, {"control", "b"}, {"event", "click"}});
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready) << "another plugin's event waited behind stuck listeners";
    EXPECT_EQ((*other.get())["notify"][0]["text"], "answered");
    auto list = send("plugin_list", Json::object());
    ASSERT_EQ(list.wait_for(30s), std::future_status::ready) << "a command waited behind stuck listeners";
    EXPECT_EQ(list.get()->size(), 2u);
    auto tree = send("plugin_ui_tree", {{"id", "stuck"}});
    ASSERT_EQ(tree.wait_for(30s), std::future_status::ready) << "the stuck plugin's runtime lock was held";

    // Deleting the plugin ends its endless runs and wakes its sleeping ones (an hour early): each
    // answers with the stop as its listener's failure. A click still queued behind them when the
    // plugin went finds no plugin at all; a queued global event reaches only the other plugin.
    EXPECT_TRUE(ok("plugin_delete", {{"id", "stuck"}}).is_null());
    const Json stop_note = {{"kind", "toast"}, {"text", "插件执行出错: 插件已停止"}};
    const Json heard_note = {{"kind", "toast"}, {"text", "heard"}};
    int stopped_spins = 0, stopped_naps = 0, stopped_hangs = 0;
    for (std::size_t i = 0; i < stuck.size(); ++i) {
        ASSERT_EQ(stuck[i].wait_for(30s), std::future_status::ready) << "a listener went on after delete, call " << i;
        auto answer = stuck[i].get();
        if (i % 2 == 1) {  // the global event: the other plugin's note, and the stop unless it came too late
            ASSERT_TRUE(answer) << answer.error().message;
            const Json& notes = (*answer)["notify"];
            const bool stopped = std::find(notes.begin(), notes.end(), stop_note) != notes.end();
            EXPECT_EQ(notes.size(), stopped ? 2u : 1u) << notes.dump();
            EXPECT_NE(std::find(notes.begin(), notes.end(), heard_note), notes.end()) << notes.dump();
            stopped_hangs += stopped;
            continue;
        }
        if (!answer) {
            EXPECT_EQ(answer.error().message, "插件 stuck 不存在");
            continue;
        }
        EXPECT_EQ((*answer)["notify"], Json::array({stop_note}));
        ++(i % 4 == 0 ? stopped_spins : stopped_naps);
    }
    EXPECT_GT(stopped_spins, 0);
    EXPECT_GT(stopped_naps, 0);
    EXPECT_GT(stopped_hangs, 0);
}

}  // namespace
}  // namespace orvel::plugins::testing
