#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "fakes.h"
#include "support/temp_home.h"
#include "tezli/build.h"
#include "tezli/interpreter.h"

namespace orvel::tezli {
namespace {

namespace fs = std::filesystem;

TEST(NumberText, WholeValuesHaveNoFractionAndSaturate) {
    EXPECT_EQ(number_text(7), "7");
    EXPECT_EQ(number_text(0), "0");
    EXPECT_EQ(number_text(-3), "-3");
    EXPECT_EQ(number_text(1e30), "9223372036854775807");
    EXPECT_EQ(number_text(-1e30), "-9223372036854775808");
    EXPECT_EQ(number_text(INFINITY), "9223372036854775807");
}

TEST(NumberText, FractionsAreShortestAndNeverInExponentForm) {
    EXPECT_EQ(number_text(0.5), "0.5");
    EXPECT_EQ(number_text(0.1), "0.1");
    EXPECT_EQ(number_text(1e-7), "0.0000001");
    EXPECT_EQ(number_text(2.25), "2.25");
}

struct PathCase {
    const char* name;
    std::string text, expected;  // expected relative to ROOT
};

class PathWords : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathWords, ResolveAgainstThePluginFolder) {
    PluginRuntime runtime;
    runtime.base_dir = "/root-of/plugins/demo";
    EXPECT_EQ(runtime.resolve_path(GetParam().text).string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathWords,
    ::testing::Values(PathCase{"game_dir", "game-dir", "/root-of/plugins"},
                      PathCase{"launcher_dir", "launcher-dir", "/root-of/plugins"},
                      PathCase{"music_dir", "music-dir", "/root-of/plugins/music_library"},
                      PathCase{"game_saves", "game-saves", "/root-of/plugins/saves"},
                      PathCase{"versions_dir", "versions-dir", "/root-of/plugins/versions"},
                      PathCase{"plugin_dir", "plugin-dir", "/root-of/plugins/demo"},
                      PathCase{"backup_folder", "backup-folder", "/root-of/plugins/demo/backup"},
                      PathCase{"word_then_name", "game-dir/x", "/root-of/plugins/demo/game-dir/x"},
                      PathCase{"case_sensitive", "Music-Dir", "/root-of/plugins/demo/Music-Dir"},
                      PathCase{"parent_kept", "../x", "/root-of/plugins/demo/../x"},
                      PathCase{"absolute", "/etc/hosts", "/etc/hosts"},
                      PathCase{"web_address", "https://example.com", "/root-of/plugins/demo/https://example.com"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathWords, ABaseWithoutParentIsItsOwnParent) {
    PluginRuntime runtime;
    runtime.base_dir = "/";
    EXPECT_EQ(runtime.resolve_path("game-dir"), fs::path("/"));
    runtime.base_dir = "plugins";
    EXPECT_EQ(runtime.resolve_path("game-saves"), fs::path("plugins/saves"));
}

TEST(PathWords, TodayIsTheUnixTimeInTheWorkingFolder) {
    using namespace std::chrono;
    PluginRuntime runtime;
    runtime.base_dir = "/root-of/plugins/demo";
    const auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const auto today = runtime.resolve_path("today");
    const auto after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(today.is_relative());
    const auto value = std::stoll(today.string());
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
}

TEST(Actions, MkdirTodayCreatesAFolderInTheWorkingFolderNotThePluginFolder) {
    orvel::testing::TempDir dir;
    fs::create_directories(dir.path() / "work");
    fs::create_directories(dir.path() / "plugin");
    const auto saved = fs::current_path();
    fs::current_path(dir.path() / "work");
    auto built = build_runtime("listen go.click:\n  mkdir today\n", dir.path() / "plugin");
    ASSERT_TRUE(built);
    auto runtime = std::make_shared<SharedRuntime>(std::move(*built));
    auto body = runtime->with([](const PluginRuntime& r) { return r.listeners.at(0).body; });
    auto run = std::make_shared<tezli::Run>(Host{nullptr, std::make_shared<testing::QueuedTimers>()});
    Result<void> outcome = fail("not finished");
    start_block(runtime, body, run, BlockRun::Whole, [&](Result<void> r) { outcome = std::move(r); });
    fs::current_path(saved);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_TRUE(fs::is_empty(dir.path() / "plugin"));
    std::size_t made = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "work")) {
        EXPECT_TRUE(entry.is_directory());
        EXPECT_GT(std::stoll(entry.path().filename().string()), 1700000000);
        ++made;
    }
    EXPECT_EQ(made, 1u);
}

}  // namespace
}  // namespace orvel::tezli
