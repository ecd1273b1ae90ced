// The plugin commands as the page calls them: the information list, trees, injections, events,
// switching, opening and deleting.
#include <future>

#include "plugin_fixture.h"

namespace orvel::plugins::testing {
namespace {

using orvel::testing::ZipBuilder;

class Commands : public PluginFixture {};

TEST_F(Commands, TheListIsSortedByTheBytesOfTheNameAndCarriesIconsAndControls) {
    dir_plugin("pb", "name: 'b'\nicon: 'pic/icon.png'\nversion: '1.2'\ndescription: 'd'\nx = CreateButton('go')\n");
    dir_plugin("pB", "name: 'B'\nicon: '/abs/icon.png'\n");
    file_plugin("pa", "name: 'a'\nicon: 'a.png'\n");
    dir_plugin("none", "t = CreateText('no name')\n");
    const Json list = ok("plugin_list");
    ASSERT_EQ(list.size(), 4u);
    std::vector<std::string> names;
    for (const auto& info : list) names.push_back(info["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "b"}));

    const Json& b = list[3];
    EXPECT_EQ(b, (Json{{"id", "pb"}, {"name", "b"}, {"version", "1.2"}, {"description", "d"},
                       {"icon", (root / "pb" / "pic/icon.png").string()}, {"enabled", true}, {"builtin", false},
                       {"hasControls", true}}));
    EXPECT_EQ(list[1]["icon"], "/abs/icon.png");
    // A single file's relative icon lies in the plugin folder itself.
    EXPECT_EQ(list[2]["icon"], (root / "a.png").string());
    EXPECT_EQ(list[2]["hasControls"], false);
    EXPECT_EQ(list[0]["icon"], "");
}

TEST_F(Commands, AnEventRunsItsListenersAndAnswersTheirNotesAndTheTree) {
    dir_plugin("p", R"(status = CreateText('idle')
go = CreateButton('Go')
listen go.click:
  launchGame
  toast 'never'
listen go.click:
  status = 'clicked'
  toast 'second'
  popup 'hello'
listen click:
  toast 'a global click is not a control click'
)");
    ok("plugin_list");
    const Json answer = ok("plugin_ui_event", {{"id", "p"}, {"control", "go"}, {"event", "click"}});
    EXPECT_EQ(answer["notify"], (Json::array({{{"kind", "toast"}, {"text", "插件执行出错: launchGame 尚未实现（P1）"}},
                                              {{"kind", "toast"}, {"text", "second"}},
                                              {{"kind", "popup"}, {"text", "hello"}}})));
    EXPECT_EQ(answer["tree"][0]["text"], "clicked");
    EXPECT_EQ(ok("plugin_ui_tree", {{"id", "p"}}), answer["tree"]);

    // No listener for the event: no notes and the current tree.
    const Json quiet = ok("plugin_ui_event", {{"id", "p"}, {"control", "go"}, {"event", "input"}});
    EXPECT_EQ(quiet["notify"], Json::array());
    EXPECT_EQ(quiet["tree"], answer["tree"]);
}

TEST_F(Commands, AnUnknownIdIsRefusedEverywhereAndChangesNothing) {
    dir_plugin("p", "name: 'P'\n");
    const Json before = ok("plugin_list");
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"plugin_ui_tree", {{"id", "nope"}}},
             {"plugin_ui_event", {{"id", "nope"}, {"control", "c"}, {"event", "click"}}},
             {"plugin_set_enabled", {{"id", "nope"}, {"enabled", false}}},
             {"plugin_open_dir", {{"id", "nope"}}},
             {"plugin_delete", {{"id", "nope"}}}}) {
        auto answer = call(name, args);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error().message, "插件 nope 不存在") << name;
    }
    EXPECT_EQ(ok("plugin_list"), before);
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(Commands, ADisabledPluginIsListedAndAnswersEventsButInjectsAndHearsNothing) {
    dir_plugin("p", R"(name: 'P'
b = CreateButton('b')
listen b.click (toast 'clicked')
listen refresh (toast 'refreshed')
page home:
  greeting = 'Hi'
  tip = CreateText('tip')
page version:
  start_sub = 'only an override'
)");
    ok("plugin_list");
    const Json home = ok("plugin_page_injects", {{"page", "home"}});
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0]["pluginId"], "p");
    EXPECT_EQ(home[0]["pluginName"], "P");
    EXPECT_EQ(home[0]["controls"][0]["name"], "tip");
    EXPECT_EQ(home[0]["overrides"], (Json{{"greeting", "Hi"}}));
    const Json version = ok("plugin_page_injects", {{"page", "version"}});
    EXPECT_EQ(version[0]["controls"], Json::array());
    EXPECT_EQ(version[0]["overrides"], (Json{{"start_sub", "only an override"}}));
    EXPECT_EQ(ok("plugin_page_injects", {{"page", "nowhere"}}), Json::array());
    EXPECT_EQ(ok("plugin_emit_event", {{"event", "refresh"}}),
              (Json{{"notify", Json::array({{{"kind", "toast"}, {"text", "refreshed"}}})}}));

    EXPECT_TRUE(ok("plugin_set_enabled", {{"id", "p"}, {"enabled", false}}).is_null());
    EXPECT_EQ(ok("plugin_list")[0]["enabled"], false);
    EXPECT_EQ(ok("plugin_page_injects", {{"page", "home"}}), Json::array());
    EXPECT_EQ(ok("plugin_emit_event", {{"event", "refresh"}}), (Json{{"notify", Json::array()}}));
    EXPECT_EQ(ok("plugin_ui_event", {{"id", "p"}, {"control", "b"}, {"event", "click"}})["notify"][0]["text"], "clicked");

    EXPECT_TRUE(ok("plugin_set_enabled", {{"id", "p"}, {"enabled", true}}).is_null());
    EXPECT_EQ(ok("plugin_list")[0]["enabled"], true);
}

TEST_F(Commands, OpeningShowsThePluginsFolderAndSaysWhenTheOpenerFails) {
    dir_plugin("d", "name: 'd'\n");
    file_plugin("f", "name: 'f'\n");
    ok("plugin_list");
    EXPECT_TRUE(ok("plugin_open_dir", {{"id", "d"}}).is_null());
    EXPECT_TRUE(ok("plugin_open_dir", {{"id", "f"}}).is_null());
    EXPECT_EQ(opener->opened, (std::vector<std::string>{(root / "d").string(), root.string()}));
    opener->failure = "no handler";
    EXPECT_EQ(call("plugin_open_dir", {{"id", "d"}}).error().message, "打开插件目录失败: no handler");
}

// A desktop portal that never answers: the command answers within the opener limit, as open_url does,
// and never runs on the main thread, which would freeze the window.
TEST_F(Commands, OpeningAnswersWithinTheOpenerLimitWhenTheDesktopHangs) {
    EXPECT_EQ(command_run_on("plugin_open_dir"), RunOn::task);
    dir_plugin("d", "name: 'd'\n");
    ok("plugin_list");
    timings.core.opener_limit = std::chrono::milliseconds(50);
    auto hang = std::make_shared<std::latch>(1);
    opener->held = hang;
    auto reply = call("plugin_open_dir", {{"id", "d"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "打开插件目录失败: 系统打开方式在 50 毫秒内没有响应");
    hang->count_down();
    ASSERT_TRUE(opener->wait_finished(1));  // the late call ends before the fixture goes
}

// A deletion waits for a scan in progress (and a scan for a deletion), so a scan that listed the
// plugin before its files went cannot register it again; the wait is a task's, never the window's.
TEST_F(Commands, ADeletionNeverInterleavesWithAScan) {
    EXPECT_EQ(command_run_on("plugin_delete"), RunOn::task);
    dir_plugin("gone", "name: 'gone'\n");
    ok("plugin_list");
    std::unique_lock scanning(state->scan_mutex);  // a scan is under way
    auto deletion = std::async(std::launch::async, [&] { return call("plugin_delete", {{"id", "gone"}}); });
    EXPECT_EQ(deletion.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the deletion ran in the middle of the scan";
    EXPECT_TRUE(fs::exists(root / "gone" / "main.tezli"));
    scanning.unlock();
    auto deleted = deletion.get();
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_FALSE(fs::exists(root / "gone"));
    EXPECT_EQ(listed_ids(), std::vector<std::string>{});
}

TEST_F(Commands, DeletingRemovesWhatThePluginOwnsAndNothingElse) {
    dir_plugin("folder", "name: 'a'\n");
    zip_plugin("folder", ZipBuilder().add("main.tezli", "name: 'shadowed archive'\n"));
    zip_plugin("zipped", ZipBuilder().add("main.tezli", "name: 'b'\n"));
    file_plugin("single", "name: 'c'\n");
    file_plugin("other", "name: 'd'\n");
    write_file(root / "notes.txt", "the user's own file");
    ASSERT_EQ(listed_ids().size(), 4u);

    for (const char* id : {"folder", "zipped", "single"}) EXPECT_TRUE(ok("plugin_delete", {{"id", id}}).is_null()) << id;
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"other"});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "other.tezli"}));
}

TEST_F(Commands, DeletingAPluginWhoseFilesAreGoneSucceeds) {
    dir_plugin("gone", "name: 'g'\n");
    ok("plugin_list");
    fs::remove_all(root / "gone");
    EXPECT_TRUE(ok("plugin_delete", {{"id", "gone"}}).is_null());
    EXPECT_TRUE(listed_ids().empty());
}

TEST_F(Commands, ARemovalThatFailsIsToldAndTheEntryIsGone) {
    file_plugin("stuck", "name: 's'\n");
    ok("plugin_list");
    // The script replaced by a folder that is not empty: removing that one name fails, even for root.
    fs::remove(root / "stuck.tezli");
    write_file(root / "stuck.tezli" / "kept.txt", "x");
    auto answer = call("plugin_delete", {{"id", "stuck"}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("删除插件脚本失败: ")) << answer.error().message;
    EXPECT_TRUE(fs::exists(root / "stuck.tezli" / "kept.txt"));
    EXPECT_TRUE(listed_ids().empty());
}

TEST_F(Commands, ArgumentsAreCheckedBeforeAnythingRuns) {
    auto missing = call("plugin_ui_event", {{"id", "p"}, {"control", "c"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "命令 plugin_ui_event 缺少必需的参数 `event`");
    EXPECT_FALSE(call("plugin_set_enabled", {{"id", "p"}, {"enabled", "yes"}}));
}

}  // namespace
}  // namespace orvel::plugins::testing
