#include <cstdlib>
#include <fstream>
#include <future>
#include <latch>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "main/app_state.h"
#include "main/startup.h"
#include "support/diagnostics_buffer.h"
#include "support/temp_home.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;

// Sets or unsets HOME for one test and puts it back afterwards (inside a TempHome, which restores last).
class HomeOverride {
public:
    explicit HomeOverride(const char* value) : saved_(std::getenv("HOME")) {
        if (value) {
            ::setenv("HOME", value, 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    ~HomeOverride() { ::setenv("HOME", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST(Folders, UnderHome) {
    TempHome home;
    EXPECT_EQ(orvel_data_dir(), home.path() / "Library/Application Support/Orvel");
    EXPECT_EQ(default_game_dir(), home.path() / "Library/Application Support/Orvel/.minecraft");
    auto folders = startup_folders();
    EXPECT_EQ(folders.old_game_dir, home.path() / ".minecraft");
    EXPECT_EQ(folders.config_path, home.game_dir() / "orvel_config.json");
    EXPECT_FALSE(fs::exists(home.path() / "Library"));  // naming a folder creates nothing
}

TEST(Folders, HomeUnsetGivesPathsRelativeToTheWorkingFolder) {
    TempHome home;
    HomeOverride unset(nullptr);
    EXPECT_EQ(orvel_data_dir(), fs::path("./Library/Application Support/Orvel"));
    EXPECT_EQ(default_game_dir(), fs::path("Orvel/.minecraft"));
    EXPECT_EQ(startup_folders().old_game_dir, fs::path(".minecraft"));
    EXPECT_EQ(startup_folders().config_path, fs::path("Orvel/.minecraft/orvel_config.json"));
}

TEST(Folders, HomeThatIsNotUtf8CountsAsUnsetOnlyForTheDataFolder) {
    TempHome home;
    HomeOverride odd("/tmp/caf\xe9");
    EXPECT_EQ(orvel_data_dir(), fs::path("./Library/Application Support/Orvel"));
    EXPECT_EQ(startup_folders().old_game_dir, fs::path(".minecraft"));
    EXPECT_EQ(default_game_dir(), fs::path("/tmp/caf\xe9/Library/Application Support/Orvel/.minecraft"));
}

struct Started {
    std::unique_ptr<AppState> state;
    std::string diagnostics;
};

Started start(std::shared_ptr<CredentialStore> store = std::make_shared<MemoryCredentialStore>()) {
    testing::DiagnosticsBuffer out;
    auto state = start_core(out, std::move(store));
    return {std::move(state), out.text()};
}

TEST(Migration, MovesOldFolderOnceAndReadsItsSettings) {
    TempHome home;
    home.write(".minecraft/options.txt", "lang:en_us");
    home.write(".minecraft/orvel_config.json", R"({"username": "Moved", "max_memory": 3000, "use_rosetta": false})");
    auto started = start();
    EXPECT_EQ(started.diagnostics, "已迁移游戏目录: \"" + (home.path() / ".minecraft").string() + "\" → \"" +
                                       home.game_dir().string() + "\"\n");
    EXPECT_FALSE(fs::exists(home.path() / ".minecraft"));
    EXPECT_EQ(read_file(home.game_dir() / "options.txt"), "lang:en_us");
    EXPECT_EQ(started.state->config().username, "Moved");
    EXPECT_EQ(started.state->config_path(), home.game_dir() / "orvel_config.json");

    // A later start finds the folder in place: nothing moves, nothing is said.
    fs::create_directories(home.path() / ".minecraft");
    EXPECT_EQ(start().diagnostics, "");
    EXPECT_TRUE(fs::exists(home.path() / ".minecraft"));
}

TEST(Migration, BothPresentLeavesBothAlone) {
    TempHome home;
    home.write(".minecraft/old.txt", "old");
    home.write("Library/Application Support/Orvel/.minecraft/new.txt", "new");
    EXPECT_EQ(start().diagnostics, "");
    EXPECT_EQ(read_file(home.path() / ".minecraft/old.txt"), "old");
    EXPECT_FALSE(fs::exists(home.game_dir() / "old.txt"));
}

TEST(Migration, NeitherPresentCreatesAnEmptyGameFolderSilently) {
    TempHome home;
    auto started = start();
    EXPECT_EQ(started.diagnostics, "");
    EXPECT_TRUE(fs::is_directory(home.game_dir()));
    EXPECT_TRUE(fs::is_empty(home.game_dir()));
    EXPECT_EQ(started.state->config(), AppConfig::fresh());
    EXPECT_FALSE(fs::exists(home.game_dir() / "orvel_config.json"));  // start-up never writes the settings
}

TEST(Migration, FailureKeepsTheOldFolderAndSaysWhy) {
    TempHome home;
    home.write(".minecraft/old.txt", "old");
    home.write("Library/Application Support/Orvel", "a file where the data folder belongs");
    auto started = start();
    EXPECT_EQ(started.diagnostics.rfind("迁移游戏目录失败（保留原目录，使用新目录）: ", 0), 0u) << started.diagnostics;
    EXPECT_EQ(started.diagnostics.back(), '\n');
    EXPECT_EQ(read_file(home.path() / ".minecraft/old.txt"), "old");
}

TEST(StartupSettings, InvalidFileGivesDefaultsSilentlyAndStaysUntouched) {
    TempHome home;
    auto file = home.write("Library/Application Support/Orvel/.minecraft/orvel_config.json", R"({"username": "x"})");
    auto started = start();
    EXPECT_EQ(started.diagnostics, "");
    EXPECT_EQ(started.state->config(), AppConfig::fresh());
    EXPECT_EQ(read_file(file), R"({"username": "x"})");
}

// ---- the shared state ----

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home.game_dir());
        state = std::make_unique<AppState>(home.game_dir() / "orvel_config.json", AppConfig::fresh(), store);
    }
    TempHome home;
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    std::unique_ptr<AppState> state;
};

TEST_F(StateTest, WriteRendersTheWholeFileWithOwnerOnlyMode) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) {
        c.username = "Writer";
        c.ai_api_key = "ai-secret";
    }));
    AppConfig expected = AppConfig::fresh();
    expected.username = "Writer";
    auto file = state->config_path();
    EXPECT_EQ(read_file(file), render_config_file(expected));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(store->items().at("ai_api_key"), "ai-secret");
    for (const auto& entry : fs::directory_iterator(home.game_dir()))  // no staging file left behind
        EXPECT_EQ(entry.path().filename(), "orvel_config.json");
}

TEST_F(StateTest, FailedWriteKeepsTheChangeInMemory) {
    fs::remove_all(home.game_dir());
    auto written = state->update_config([](AppConfig& c) { c.last_seen_version = "9.9"; });
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
    EXPECT_EQ(state->config().last_seen_version, "9.9");
    ASSERT_TRUE(state->update_config([](AppConfig&) {}, SettingsFolder::create));
    EXPECT_NE(read_file(state->config_path()).find("\"last_seen_version\": \"9.9\""), std::string::npos);
}

TEST_F(StateTest, StoreRefusalLeavesTheFileUnwritten) {
    store->fail_writes = true;
    auto written = state->update_config([](AppConfig& c) { c.ai_api_key = "k"; });
    ASSERT_FALSE(written);
    // The first secret in order (the absent refresh token) is a delete, and the first refusal stops it.
    EXPECT_EQ(written.error().message, "无法删除系统凭据: 存储不可用");
    EXPECT_FALSE(fs::exists(state->config_path()));
}

TEST_F(StateTest, GameFolderAsConfiguredEmptyOrDefault) {
    EXPECT_EQ(state->game_dir(), home.game_dir());
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.game_dir = "/srv/games/mc"; }));
    EXPECT_EQ(state->game_dir(), fs::path("/srv/games/mc"));
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.game_dir = ""; }));
    EXPECT_EQ(state->game_dir(), fs::path());
    // The settings file stays in the default game folder whatever game_dir says.
    EXPECT_EQ(state->config_path(), home.game_dir() / "orvel_config.json");
}

TEST_F(StateTest, GameFolderIsTheConfiguredOneWhileASaveHoldsTheLock) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.game_dir = "/srv/games/mc"; }));
    std::latch inside(1), release(1);
    auto writer = std::async(std::launch::async, [&] {
        return state->update_config([&](AppConfig& c) {
            inside.count_down();
            release.wait();
            c.username = "Later";
        });
    });
    inside.wait();
    ::testing::internal::CaptureStderr();
    auto during = state->game_dir();
    auto said = ::testing::internal::GetCapturedStderr();
    release.count_down();
    ASSERT_TRUE(writer.get());
    EXPECT_EQ(during, fs::path("/srv/games/mc"));
    EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace orvel
