// The Touch Bar's item rules, its presenter's main-thread discipline, and the two page commands.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/command_table.h"
#include "platform/credentials.h"
#include "platform/endpoints.h"
#include "platform/timings.h"
#include "support/event_recorder.h"
#include "support/offline_endpoints.h"
#include "support/temp_home.h"
#include "touchbar/commands.h"
#include "touchbar/model.h"
#include "touchbar/presenter.h"

namespace orvel::testing {
namespace {

using touchbar::FLEXIBLE_SPACE;
using touchbar::PROGRESS_ID;

const std::string LAUNCH = "com.orvel.touchbar.launch";
const std::string SPACE{FLEXIBLE_SPACE};
const std::string PROGRESS{PROGRESS_ID};
std::string id(const char* page) { return std::string("com.orvel.touchbar.") + page; }

// The main thread of these tests: posted tasks wait until the test runs them.
class MainQueue {
public:
    touchbar::PostToMain poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(fn));
        };
    }
    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void drain() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                fn = std::move(tasks_.front());
                tasks_.pop_front();
            }
            fn();
        }
    }

private:
    std::mutex mutex_;  // guards tasks_
    std::deque<std::function<void()>> tasks_;
};

struct ActiveCase {
    const char* name;
    std::vector<std::string> active;
    std::vector<std::string> expected;
};

class ActiveItems : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(ActiveItems, ListsThePageButtonsInBarOrder) {
    EXPECT_EQ(touchbar::items_for_active(GetParam().active), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveItems,
    ::testing::Values(
        ActiveCase{"all_pages_in_sidebar_order",
                   {"home", "versions", "download", "terracotta", "music", "ai", "settings"},
                   {LAUNCH, SPACE, id("home"), id("versions"), id("download"), id("terracotta"), id("ai"),
                    id("settings"), id("music"), SPACE, PROGRESS}},
        ActiveCase{"empty", {}, {LAUNCH, SPACE, SPACE, PROGRESS}},
        ActiveCase{"duplicates_launch_and_unknown_add_nothing",
                   {"ai", "ai", "launch", "Home", "nothing", "download"},
                   {LAUNCH, SPACE, id("download"), id("ai"), SPACE, PROGRESS}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TouchBarModel, InitialBarListsTwelveItems) {
    EXPECT_EQ(touchbar::initial_items(),
              (std::vector<std::string>{LAUNCH, SPACE, id("home"), id("versions"), id("download"), SPACE,
                                        id("terracotta"), id("ai"), id("settings"), id("music"), SPACE, PROGRESS}));
}

TEST(TouchBarModel, OnlyTheLaunchButtonIsTintedAndTagsAreRowIndexes) {
    touchbar::Presenter bar([](std::function<void()>) {}, nullptr);
    auto launch = bar.make_item(LAUNCH);
    ASSERT_TRUE(launch);
    EXPECT_TRUE(launch->tinted);
    EXPECT_EQ(launch->title, "启动");
    EXPECT_EQ(launch->tag, 0);
    auto music = bar.make_item(id("music"));
    ASSERT_TRUE(music);
    EXPECT_FALSE(music->tinted);
    EXPECT_EQ(music->tag, 7);
    EXPECT_FALSE(bar.make_item("com.orvel.touchbar.unknown"));
    EXPECT_FALSE(bar.make_item(SPACE));  // the system draws spaces itself
}

TEST(TouchBarPresenter, ProgressBeforeTheBarIsShownIsDropped) {
    MainQueue main;
    auto bar = std::make_shared<touchbar::Presenter>(main.poster(), nullptr);
    bar->set_progress(42);
    main.drain();
    EXPECT_FALSE(bar->progress());

    bar->present();
    EXPECT_EQ(bar->progress(), 0.0);
    bar->set_progress(42);
    EXPECT_EQ(bar->progress(), 0.0) << "the value changes only on the main thread";
    main.drain();
    EXPECT_EQ(bar->progress(), 42.0);
}

TEST(TouchBarPresenter, PressesReportTheRowsActionAndIgnoreOtherTags) {
    std::vector<std::string> actions;
    touchbar::Presenter bar([](std::function<void()>) {}, [&](const std::string& a) { actions.push_back(a); });
    bar.press(0);
    bar.press(6);
    bar.press(8);
    bar.press(-1);
    EXPECT_EQ(actions, (std::vector<std::string>{"launch", "settings"}));
}

class TouchBarCommands : public ::testing::Test {
protected:
    class NoOpener : public Opener {
    public:
        Result<void> open(const std::string&) override { return fail("no opener in tests"); }
    };
    TempHome home;
    AppState state{home.game_dir() / "orvel_config.json", home.game_dir(), AppConfig::fresh(), memory_credential_store()};
    EventRecorder events;
    NoOpener opener;
    const Endpoints& endpoints = offline_endpoints();
    Timings timings{};
    CommandContext context{state, events, opener, endpoints, timings};
    CommandTable table;
    MainQueue main;

    std::shared_ptr<touchbar::BarSlot> slot = std::make_shared<touchbar::BarSlot>();

    void SetUp() override { touchbar::register_touchbar_commands(table, slot); }
    Result<Json> call(const std::string& name, const Json& args) { return dispatch(table, name, args, context); }
};

TEST_F(TouchBarCommands, CommandsAnswerNullAndTheBarChangesOnTheMainThreadAfterwards) {
    touchbar::setup(*slot, main.poster(), events);
    auto bar = slot->current();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->items(), touchbar::initial_items());

    auto updated = call("touchbar_update_active_items", {{"active", {"music", "home"}}});
    ASSERT_TRUE(updated) << updated.error().message;
    EXPECT_TRUE(updated->is_null());
    auto moved = call("touchbar_set_progress", {{"progress", 42.5}});
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_TRUE(moved->is_null());

    // Answered, but nothing touched off the main thread yet.
    EXPECT_EQ(bar->items(), touchbar::initial_items());
    EXPECT_EQ(main.pending(), 2u);
    main.drain();
    EXPECT_EQ(bar->items(), (std::vector<std::string>{LAUNCH, SPACE, id("home"), id("music"), SPACE, PROGRESS}));
    EXPECT_EQ(bar->progress(), 42.5);
}

TEST_F(TouchBarCommands, ArgumentsThatDoNotDecodeAreRefused) {
    touchbar::setup(*slot, main.poster(), events);
    EXPECT_FALSE(call("touchbar_set_progress", {{"progress", "42"}}));
    EXPECT_FALSE(call("touchbar_update_active_items", {{"active", "home"}}));
    EXPECT_EQ(main.pending(), 0u);
}

TEST_F(TouchBarCommands, ThePressHookPressesOnceAfterThePagesFirstChoiceOfButtons) {
    touchbar::setup(*slot, main.poster(), events, "settings");
    main.drain();
    EXPECT_TRUE(events.payloads("touchbar-action").empty()) << "no press before the page listens";

    ASSERT_TRUE(call("touchbar_update_active_items", {{"active", {"home"}}}));
    EXPECT_TRUE(events.payloads("touchbar-action").empty()) << "the press happens on the main thread";
    main.drain();
    ASSERT_TRUE(call("touchbar_update_active_items", {{"active", {"home"}}}));
    main.drain();
    EXPECT_EQ(events.payloads("touchbar-action"), (std::vector<Json>{Json("settings")}));

    events.clear();
    touchbar::setup(*slot, main.poster(), events, "no-such-button");
    ASSERT_TRUE(call("touchbar_update_active_items", {{"active", {"home"}}}));
    main.drain();
    EXPECT_TRUE(events.payloads("touchbar-action").empty());

    slot->current()->press(0);
    EXPECT_EQ(events.payloads("touchbar-action"), (std::vector<Json>{Json("launch")}));
}

}  // namespace
}  // namespace orvel::testing
