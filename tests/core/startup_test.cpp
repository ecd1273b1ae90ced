#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "core/app_state.h"
#include "core/startup.h"
#include "support/diagnostics_buffer.h"
#include "support/temp_home.h"
#include "platform/process.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;

TEST(Folders, UnderTheApplicationFolderAndNamingThemCreatesNothing) {
    TempHome home;
    EXPECT_EQ(orvel_data_dir(home.env()), home.path() / ".local/share/com.quendry.orvel");
    EXPECT_EQ(default_game_dir(home.env()), home.path() / ".local/share/com.quendry.orvel/.minecraft");
    auto folders = startup_folders(home.env());
    EXPECT_EQ(folders.data_dir, orvel_data_dir(home.env()));
    EXPECT_EQ(folders.config_path, home.game_dir() / "orvel_config.json");
    ASSERT_TRUE(folders.earlier);
    EXPECT_EQ(folders.earlier->from, home.path() / "Library/Application Support/Orvel");
    EXPECT_EQ(folders.earlier->to, orvel_data_dir(home.env()));
    EXPECT_TRUE(fs::is_empty(home.path()));  // naming a folder creates nothing
}

// HOME and XDG_DATA_HOME as the process's lookup gives them (an empty value is none). The data
// folder's path reaches the page as text, so a value that is not UTF-8 counts as unset there; the
// game folder takes any bytes.
app_folders::EnvLookup environment(std::optional<std::string> home, std::optional<std::string> xdg) {
    return [home, xdg](const char* name) -> std::optional<std::string> {
        const auto& value = std::string_view(name) == "HOME" ? home : std::string_view(name) == "XDG_DATA_HOME" ? xdg : std::nullopt;
        if (!value || value->empty()) return std::nullopt;
        return value;
    };
}

TEST(Folders, FromHomeAndXdgDataHome) {
    struct Case {
        std::optional<std::string> home, xdg;
        fs::path data, game;
    };
    const fs::path app = ".local/share/com.quendry.orvel";
    for (const auto& c : {
             Case{"/home/u", "/x/data", "/x/data/com.quendry.orvel", "/x/data/com.quendry.orvel/.minecraft"},
             Case{"/home/u", std::nullopt, "/home/u" / app, "/home/u" / app / ".minecraft"},
             Case{"/home/u", "", "/home/u" / app, "/home/u" / app / ".minecraft"},
             Case{"/home/u", "relative", "/home/u" / app, "/home/u" / app / ".minecraft"},
             Case{std::nullopt, "/x/data", "/x/data/com.quendry.orvel", "/x/data/com.quendry.orvel/.minecraft"},
             // No HOME: the folders relative to the working folder.
             Case{std::nullopt, std::nullopt, "./Library/Application Support/Orvel", "Orvel/.minecraft"},
             Case{"", std::nullopt, "./Library/Application Support/Orvel", "Orvel/.minecraft"},
             Case{"/tmp/caf\xe9", std::nullopt, "./Library/Application Support/Orvel", "/tmp/caf\xe9" / app / ".minecraft"},
             Case{"/home/u", "/x/d\xe9", "/home/u" / app, "/x/d\xe9/com.quendry.orvel/.minecraft"},
         }) {
        const auto env = environment(c.home, c.xdg);
        const std::string name = c.home.value_or("(unset)") + " " + c.xdg.value_or("(unset)");
        EXPECT_EQ(orvel_data_dir(env), c.data) << name;
        EXPECT_EQ(default_game_dir(env), c.game) << name;
        EXPECT_EQ(startup_folders(env).data_dir, c.data) << name;
        EXPECT_EQ(startup_folders(env).config_path, c.game / "orvel_config.json") << name;
    }
}

TEST(Folders, WithoutHomeNoEarlierFolderIsLookedFor) {
    EXPECT_FALSE(startup_folders(environment(std::nullopt, "/x/data")).earlier);
}

struct Started {
    std::unique_ptr<AppState> state;
    std::string diagnostics;
};

// A start of the core below `home`, as start-up makes it.
Started start(const TempHome& home, std::shared_ptr<CredentialStore> store = std::make_shared<MemoryCredentialStore>()) {
    testing::DiagnosticsBuffer out;
    auto state = start_core(startup_folders(home.env()), out, std::move(store));
    return {std::move(state), out.text()};
}

// Every entry below `root`: its type, mode, time and content (a file's bytes, a link's target).
std::map<fs::path, std::string> tree(const fs::path& root) {
    std::map<fs::path, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
        std::string described = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                                std::to_string(info.st_mtim.tv_nsec) + " ";
        if (entry.is_symlink()) {
            described += fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            described += read_file(entry.path());
        }
        entries[fs::relative(entry.path(), root)] = described;
    }
    return entries;
}

// ~/.minecraft belongs to the official launcher and every program that shares it.
TEST(Migration, TheOfficialGameFolderIsNeverTouched) {
    TempHome home;
    home.write(".minecraft/saves/My World/level.dat", std::string("\x0a\x00\x00level", 8));
    home.write(".minecraft/options.txt", "lang:en_us");
    home.write(".minecraft/orvel_config.json", R"({"username": "Theirs", "max_memory": 3000, "use_rosetta": false})");
    fs::create_symlink("saves/My World", home.path() / ".minecraft/latest");
    const auto before = tree(home.path() / ".minecraft");
    const auto stamp = fs::last_write_time(home.path() / ".minecraft");
    for (int run = 0; run < 2; ++run) {
        auto started = start(home);
        EXPECT_EQ(started.diagnostics, "");
        EXPECT_EQ(started.state->config(), AppConfig::fresh()) << "the settings are not read from ~/.minecraft";
        EXPECT_EQ(started.state->config_path(), home.game_dir() / "orvel_config.json");
    }
    EXPECT_EQ(tree(home.path() / ".minecraft"), before);
    EXPECT_EQ(fs::last_write_time(home.path() / ".minecraft"), stamp);
    EXPECT_TRUE(fs::is_directory(home.game_dir()));
    EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

// What an earlier build kept in ~/Library/Application Support/Orvel, after its shell had made the
// application folder for its plugins and web storage.
TEST(Migration, TheEarlierFolderMovesIntoTheApplicationFolderOnce) {
    TempHome home;
    const fs::path old = home.path() / "Library/Application Support/Orvel";
    home.write("Library/Application Support/Orvel/.minecraft/saves/World/level.dat", "world");
    home.write("Library/Application Support/Orvel/.minecraft/orvel_config.json",
               R"({"username": "Moved", "max_memory": 3000, "use_rosetta": false, "theme_color": ")" +
                   (old / ".orvel_background.png").string() + R"("})");
    home.write("Library/Application Support/Orvel/.orvel_background.png", "png");
    home.write("Library/Application Support/Orvel/updates/last-apply.log", "applied");
    home.write(".local/share/com.quendry.orvel/plugins/demo/main.tz", "plugin");
    home.write(".local/share/com.quendry.orvel/webview/data/storage", "kept");
    home.write(".minecraft/options.txt", "theirs");
    auto started = start(home);
    EXPECT_EQ(started.diagnostics, "已迁移游戏目录: \"" + old.string() + "\" → \"" + home.data_dir().string() + "\"\n");
    EXPECT_EQ(read_file(home.game_dir() / "saves/World/level.dat"), "world");
    EXPECT_EQ(read_file(home.data_dir() / ".orvel_background.png"), "png");
    EXPECT_EQ(read_file(home.data_dir() / "updates/last-apply.log"), "applied");
    EXPECT_EQ(read_file(home.data_dir() / "plugins/demo/main.tz"), "plugin");
    EXPECT_EQ(read_file(home.data_dir() / "webview/data/storage"), "kept");
    EXPECT_EQ(started.state->config().username, "Moved");
    // The background the earlier build copied into its folder is still the one shown, from its new place.
    const std::string moved_background = (home.data_dir() / ".orvel_background.png").string();
    EXPECT_EQ(started.state->config().theme_color, moved_background);
    EXPECT_NE(read_file(home.game_dir() / "orvel_config.json").find(moved_background), std::string::npos);
    EXPECT_FALSE(fs::exists(home.path() / "Library")) << "left empty, so it goes";
    EXPECT_EQ(read_file(home.path() / ".minecraft/options.txt"), "theirs");

    // A later start with nothing left there moves nothing and says nothing; one that finds the folder
    // again (an earlier build run once more) brings what it holds along.
    EXPECT_EQ(start(home).diagnostics, "");
    home.write("Library/Application Support/Orvel/.minecraft/later.txt", "later");
    EXPECT_EQ(start(home).diagnostics, started.diagnostics);
    EXPECT_EQ(read_file(home.game_dir() / "later.txt"), "later");
    EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

// The earlier build's folder as a player left it: its settings name a background it copied into the
// folder and a game folder chosen inside it. `shell` also gives the application folder what a run of
// this build that could not move the folder leaves there (the shell's files, an empty game folder).
std::map<fs::path, std::string> leave_earlier_folder(const TempHome& home, bool shell) {
    const fs::path old = home.path() / "Library/Application Support/Orvel";
    const std::map<fs::path, std::string> files = {
        {".minecraft/orvel_config.json",
         R"({"username": "Moved", "max_memory": 3000, "use_rosetta": false, "game_dir": ")" + (old / "games/mc").string() +
             R"(", "theme_color": ")" + (old / ".orvel_background.png").string() + R"("})"},
        {".minecraft/saves/World/level.dat", "world"},
        {".orvel_background.png", "png"},
        {"games/mc/versions/1.20.1/1.20.1.json", "{}"},
        {"updates/last-apply.log", "applied"},
    };
    for (const auto& [relative, content] : files) testing::write_file(old / relative, content);
    if (shell) {
        home.write(".local/share/com.quendry.orvel/plugins/demo/main.tz", "plugin");
        fs::create_directories(home.game_dir());
    }
    return files;
}

// A run of start-up in a process of its own below `home`, killed at `step`; "--steps": run whole, its
// steps.
process::RunResult run_start_child(const TempHome& home, const std::string& step) {
    auto run = process::run({ORVEL_STARTUP_CHILD, step}, std::chrono::seconds(60), {.extra_env = home.variables()});
    EXPECT_TRUE(run) << run.error().message;
    return run ? *run : process::RunResult{};
}

class KilledMove : public ::testing::TestWithParam<bool> {};

// A kill at any step of the move (after each rename, after the last removal, after the settings
// followed) leaves, after the next start, every file in the new folder and the background and game
// folder the player chose in the settings, at their new places.
TEST_P(KilledMove, TheNextStartFinishesItAndTheSettingsFollow) {
    std::vector<std::string> steps;
    {
        TempHome home;
        leave_earlier_folder(home, GetParam());
        auto whole = run_start_child(home, "--steps");
        ASSERT_EQ(whole.exit_code, 0) << whole.output;
        std::istringstream lines(whole.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("已迁移")) steps.push_back(line);
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.back(), "settings followed");
    if (GetParam()) {
        // The game folder goes last: once one of its entries has moved, only its entries follow.
        const auto first_game = std::find_if(steps.begin(), steps.end(), [](const std::string& s) { return s.starts_with("moved .minecraft"); });
        ASSERT_NE(first_game, steps.begin()) << "the other entries move first";
        const auto moves_end = steps.end() - 2;  // "emptied", "settings followed"
        ASSERT_LT(first_game, moves_end);
        for (auto it = first_game; it != moves_end; ++it) EXPECT_TRUE(it->starts_with("moved .minecraft/")) << *it;
        for (auto it = steps.begin(); it != first_game; ++it) EXPECT_FALSE(it->starts_with("moved .minecraft")) << *it;
        EXPECT_EQ(*(steps.end() - 2), "emptied");
    }

    for (const auto& step : steps) {
        SCOPED_TRACE("killed after: " + step);
        TempHome home;
        const auto files = leave_earlier_folder(home, GetParam());
        auto killed = run_start_child(home, step);
        ASSERT_EQ(killed.exit_signal, SIGKILL) << killed.output;

        auto next = start(home);
        EXPECT_FALSE(fs::exists(home.path() / "Library/Application Support/Orvel"));
        for (const auto& [relative, content] : files)
            if (relative != ".minecraft/orvel_config.json") EXPECT_EQ(read_file(home.data_dir() / relative), content) << relative;
        const AppConfig c = next.state->config();
        EXPECT_EQ(c.username, "Moved");
        EXPECT_EQ(c.theme_color, (home.data_dir() / ".orvel_background.png").string());
        EXPECT_EQ(c.game_dir, (home.data_dir() / "games/mc").string());
        EXPECT_EQ(next.state->game_dir(), home.data_dir() / "games/mc");
        if (GetParam()) EXPECT_EQ(read_file(home.data_dir() / "plugins/demo/main.tz"), "plugin");
    }
}

INSTANTIATE_TEST_SUITE_P(Into, KilledMove, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AFolderThatIsThere" : "NoFolderYet"; });

// A move that fails (here a name taken on both sides) keeps the earlier folder whole, says why, is
// tried again at the next start, and is done once the player has made room.
TEST(Migration, AFailedMoveIsTriedAgainAtEachStart) {
    TempHome home;
    leave_earlier_folder(home, true);
    home.write(".local/share/com.quendry.orvel/updates/last-apply.log", "this build's");
    for (int run = 0; run < 2; ++run) {
        testing::DiagnosticsBuffer said;
        auto started = begin_core(startup_folders(home.env()), said, std::make_shared<MemoryCredentialStore>());
        ASSERT_TRUE(started.unmoved);
        EXPECT_EQ(started.unmoved->from, home.path() / "Library/Application Support/Orvel");
        EXPECT_EQ(started.unmoved->to, home.data_dir());
        EXPECT_EQ(started.unmoved->cause, "File exists: " + (home.data_dir() / "updates/last-apply.log").string());
        EXPECT_EQ(said.text(), "迁移游戏目录失败（保留原目录，使用新目录）: " + started.unmoved->cause + "\n");
        EXPECT_EQ(read_file(home.path() / "Library/Application Support/Orvel/.orvel_background.png"), "png");
        EXPECT_EQ(started.state->config(), AppConfig::fresh()) << "the new folder's settings";
    }
    fs::remove(home.data_dir() / "updates/last-apply.log");
    testing::DiagnosticsBuffer said;
    auto started = begin_core(startup_folders(home.env()), said, std::make_shared<MemoryCredentialStore>());
    EXPECT_EQ(said.text().rfind("已迁移游戏目录: ", 0), 0u) << said.text();
    EXPECT_FALSE(started.unmoved);
    EXPECT_EQ(read_file(home.data_dir() / "updates/last-apply.log"), "applied");
    EXPECT_EQ(started.state->config().theme_color, (home.data_dir() / ".orvel_background.png").string());
    EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

TEST(Migration, SettingsPathsInsideTheMovedFolderFollowIt) {
    const app_folders::EarlierFolder earlier{"/h/Library/Application Support/Orvel", "/h/.local/share/app", {}, {}};
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    for (const auto& c : {
             Case{"/h/Library/Application Support/Orvel/.orvel_background.png", "/h/.local/share/app/.orvel_background.png"},
             Case{"/h/Library/Application Support/Orvel/./games/mc", "/h/.local/share/app/games/mc"},
             Case{"/h/Library/Application Support/Orvel", "/h/.local/share/app"},
             Case{"/h/Library/Application Support/Orvel2/x.png", std::nullopt},
             Case{"/h/Library/Application Support/Orvel/../elsewhere.png", std::nullopt},
             Case{"/h/.minecraft", std::nullopt},
             Case{"#1a73e8", std::nullopt},
             Case{"Library/Application Support/Orvel/x.png", std::nullopt},
             Case{"", std::nullopt},
             Case{std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(moved_along(c.text, earlier), c.expected) << c.text.value_or("(unset)");
    }
}

TEST(Migration, NeitherPresentCreatesAnEmptyGameFolderSilently) {
    TempHome home;
    auto started = start(home);
    EXPECT_EQ(started.diagnostics, "");
    EXPECT_TRUE(fs::is_directory(home.game_dir()));
    EXPECT_TRUE(fs::is_empty(home.game_dir()));
    EXPECT_EQ(started.state->config(), AppConfig::fresh());
    EXPECT_FALSE(fs::exists(home.game_dir() / "orvel_config.json"));  // start-up never writes the settings
}

TEST(Migration, FailureKeepsTheEarlierFolderAndSaysWhy) {
    TempHome home;
    home.write("Library/Application Support/Orvel/.minecraft/old.txt", "old");
    home.write(".local/share/com.quendry.orvel", "a file where the application folder belongs");
    auto started = start(home);
    EXPECT_EQ(started.diagnostics.rfind("迁移游戏目录失败（保留原目录，使用新目录）: ", 0), 0u) << started.diagnostics;
    EXPECT_EQ(started.diagnostics.back(), '\n');
    EXPECT_EQ(read_file(home.path() / "Library/Application Support/Orvel/.minecraft/old.txt"), "old");
}

// An old temporary file's time: what a save or a download killed in an earlier run left.
void age(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

// A save killed part-way leaves "orvel_config.json.orvel-tmp-<random>" beside the settings file: the
// next start removes such files (and never a file of another name, nor one still being written).
TEST(StartupSettings, TheNextStartRemovesTheTemporariesOfAKilledSave) {
    TempHome home;
    const fs::path game = home.game_dir();
    fs::create_directories(game);
    std::vector<fs::path> left;
    for (const char* name : {"orvel_config.json.orvel-tmp-0123456789ab", "orvel_config.json.orvel-tmp-ffffffffffff"}) {
        left.push_back(home.write(fs::relative(game / name, home.path()), "{\"username\":\"half"));
        age(left.back());
    }
    const fs::path fresh = home.write(fs::relative(game / "orvel_config.json.orvel-tmp-aaaaaaaaaaaa", home.path()), "x");
    const fs::path own = home.write(fs::relative(game / "notes.orvel-tmp-mine", home.path()), "a player's file");
    age(own);
    testing::DiagnosticsBuffer diagnostics;
    auto state = start_core(startup_folders(home.env()), diagnostics, std::make_shared<MemoryCredentialStore>());
    for (const auto& file : left) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(fresh)) << "a save of another running launcher";
    EXPECT_TRUE(fs::exists(own));
}

// Downloads no task will go on with and imports cut short, anywhere below the game folder and the
// music library; links are not followed, folders of that name stay.
TEST(StartupCleanup, UnfinishedDownloadsAndImportsGo) {
    TempHome home;
    const fs::path game = home.path() / "game";
    const fs::path music = home.path() / "music";
    const fs::path outside = home.path() / "outside";
    std::vector<fs::path> gone, kept;
    for (const fs::path& file : {game / "versions/1.20.1/mods/sodium.jar.orvel-tmp-00112233aabb",
                                 game / "resourcepacks/pack.zip.orvel-tmp-0a0b0c0d0e0f",
                                 music / "默认歌单/song.mp3.orvel-tmp-123456789abc"}) {
        gone.push_back(home.write(fs::relative(file, home.path()), "part"));
        age(gone.back());
    }
    for (const fs::path& file : {game / "versions/1.20.1/1.20.1.json", game / "libraries/a.jar.tmp",
                                 outside / "x.jar.orvel-tmp-00112233aabb"}) {
        kept.push_back(home.write(fs::relative(file, home.path()), "keep"));
        age(kept.back());
    }
    fs::create_directories(game / "folder.orvel-tmp-00112233aabb");
    fs::create_directory_symlink(outside, game / "linked");
    remove_unfinished_writes(game, music);
    for (const auto& file : gone) EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_directory(game / "folder.orvel-tmp-00112233aabb"));
}

TEST(StartupSettings, InvalidFileGivesDefaultsSilentlyAndStaysUntouched) {
    TempHome home;
    auto file = home.write(".local/share/com.quendry.orvel/.minecraft/orvel_config.json", R"({"username": "x"})");
    auto started = start(home);
    EXPECT_EQ(started.diagnostics, "");
    EXPECT_EQ(started.state->config(), AppConfig::fresh());
    EXPECT_EQ(read_file(file), R"({"username": "x"})");
}

// ---- the shared state ----

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home.game_dir());
        state = std::make_unique<AppState>(home.game_dir() / "orvel_config.json", home.game_dir(), AppConfig::fresh(), store);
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

// A page that saves what it read (the home page's name field at every start) changes nothing: the
// file is not written again, nor the store asked. A file removed meanwhile is written again.
TEST_F(StateTest, AWriteThatChangesNothingWritesNoFile) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "Alex"; }));
    // A second name for the file as written: a write puts a new file in its place, this one stays.
    const fs::path held = home.path() / "held";
    fs::create_hard_link(state->config_path(), held);
    auto rewritten = [&] { return !fs::equivalent(state->config_path(), held); };
    store->fail_writes = true;  // a store call would now fail the write
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "Alex"; }));
    EXPECT_FALSE(rewritten());
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "Steve"; }));
    EXPECT_TRUE(rewritten());
    fs::remove(state->config_path());
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "Steve"; }));
    EXPECT_NE(read_file(state->config_path()).find("Steve"), std::string::npos);
}

// A save that fails part-way (here the file size limit, as a full disk would) leaves the settings file
// as it was, whole, and a reader that had it open reads the old text: the new text goes to a file of
// its own that replaces the old one only once it is complete.
TEST_F(StateTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "Before"; }));
    const std::string before = read_file(state->config_path());
    const int reader = ::open(state->config_path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
    struct rlimit small = saved;
    small.rlim_cur = before.size() + 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = state->update_config([](AppConfig& c) {
        c.username = "After";
        c.java_args = std::string(20000, 'x');
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
    EXPECT_EQ(read_file(state->config_path()), before);
    std::string seen(before.size() + 1, '\0');
    const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(seen, before) << "what a reader that had it open reads";
    for (const auto& entry : fs::directory_iterator(home.game_dir()))
        EXPECT_EQ(entry.path().filename(), "orvel_config.json") << "a staging file was left";
    EXPECT_EQ(state->config().username, "After") << "the change stays in memory";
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
