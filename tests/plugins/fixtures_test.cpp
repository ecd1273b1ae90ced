// The fixture plugins the end-to-end run and the fuzz seeds use, one of each form, load with their
// controls, listeners and page blocks (a fault in them would otherwise show only in the window).
#include "plugin_fixture.h"

namespace orvel::plugins::testing {
namespace {

using orvel::testing::ZipBuilder;

const fs::path FIXTURES = fs::path(ORVEL_TEST_SOURCE_DIR) / "plugins" / "fixtures";

class Fixtures : public PluginFixture {};

TEST_F(Fixtures, EachFormLoadsAndAnswersItsControls) {
    fs::copy(FIXTURES / "counter", root / "counter", fs::copy_options::recursive);
    fs::copy_file(FIXTURES / "notes.tezli", root / "notes.tezli");
    ZipBuilder clock;
    for (const char* name : {"main.tezli", "icon.svg"}) clock.add(name, read_file(FIXTURES / "clock" / name));
    zip_plugin("clock", clock);

    const Json list = ok("plugin_list");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["name"], "Clock");
    EXPECT_EQ(list[0]["icon"], (root / "clock" / "icon.svg").string());
    EXPECT_EQ(list[1]["name"], "Counter");
    EXPECT_EQ(list[2]["hasControls"], false);

    const Json counted = ok("plugin_ui_event", {{"id", "counter"}, {"control", "count"}, {"event", "click"}});
    EXPECT_EQ(counted["notify"], (Json::array({{{"kind", "toast"}, {"text", "Counted"}}})));
    EXPECT_EQ(counted["tree"][0]["text"], "Clicked once");
    EXPECT_EQ(ok("plugin_ui_event", {{"id", "counter"}, {"control", "count"}, {"event", "click"}})["tree"][0]["text"],
              "Clicked again");
    EXPECT_EQ(ok("plugin_ui_event", {{"id", "counter"}, {"control", "loud"}, {"event", "uncheck"}})["notify"][0]["text"],
              "Loud off");

    const Json home = ok("plugin_page_injects", {{"page", "home"}});
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0]["overrides"], (Json{{"greeting", "Hello from Counter"}}));
    EXPECT_EQ(home[0]["controls"].size(), 2u);
    EXPECT_EQ(ok("plugin_ui_event", {{"id", "counter"}, {"control", "wave"}, {"event", "click"}})["notify"][0]["kind"], "popup");
    EXPECT_EQ(ok("plugin_page_injects", {{"page", "version"}})[0]["pluginName"], "Notes");
}

}  // namespace
}  // namespace orvel::plugins::testing
