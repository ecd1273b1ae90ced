/*
 * Checks where the application keeps its data and how the folder of an earlier build is moved
 * there. The lookups take the environment as a function, so most cases pass a made-up one and a
 * single test changes the variables of the process. earlier_folder describes the move as plain
 * data and move_earlier_folder carries it out; the fixture builds such a description over a
 * temporary folder, so no real home is touched. The move tests hold to one rule: nothing already
 * in the new place is replaced, and a clash leaves both sides as they were.
 */
#include "platform/app_folders.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_env.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace orvel::app_folders {
namespace {

namespace fs = std::filesystem;
using orvel::testing::fake_env;
using orvel::testing::read_file;
using orvel::testing::TempDir;

// The rows go from the preferred variable down to none. A usable XDG_DATA_HOME wins over HOME, and
// is enough without it.
TEST(AppFolders, XdgDataHomeThenHomeThenTheRelativeFallbacks) {
    struct Case {
        std::map<std::string, std::string> env;
        // The game folder lies inside the data folder as long as one of the variables is usable.
        // In the relative fallbacks the two are separate paths, so one cannot be derived from the
        // other.
        fs::path data, game;
    };
    for (const auto& c : {
             Case{{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/com.quendry.orvel",
                  "/x/data/com.quendry.orvel/.minecraft"},
             Case{{{"HOME", "/home/u"}}, "/home/u/.local/share/com.quendry.orvel",
                  "/home/u/.local/share/com.quendry.orvel/.minecraft"},
             // A relative XDG_DATA_HOME is invalid and ignored.
             Case{{{"XDG_DATA_HOME", "rel/data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.quendry.orvel",
                  "/home/u/.local/share/com.quendry.orvel/.minecraft"},
             Case{{{"XDG_DATA_HOME", "/x/data"}}, "/x/data/com.quendry.orvel", "/x/data/com.quendry.orvel/.minecraft"},
             Case{{{"XDG_DATA_HOME", "rel/data"}}, "./Library/Application Support/Orvel", "Orvel/.minecraft"},
             Case{{}, "./Library/Application Support/Orvel", "Orvel/.minecraft"},
         }) {
        EXPECT_EQ(data_folder(fake_env(c.env)), c.data) << c.data;
        EXPECT_EQ(default_game_folder(fake_env(c.env)), c.game) << c.game;
    }
}

TEST(AppFolders, TheTextEnvironmentDropsValuesThatAreNotUtf8) {
    testing::ScopedEnv home("HOME", "/home/玩家");
    testing::ScopedEnv xdg("XDG_DATA_HOME", "/data/\xff\xfe");
    EXPECT_EQ(process_env_text()("HOME"), std::optional<std::string>("/home/玩家"));
    // The text form reports a value that is not valid UTF-8 as if it were unset, while the raw
    // form hands over its bytes unchanged, since a path on Linux may hold them.
    EXPECT_EQ(process_env_text()("XDG_DATA_HOME"), std::nullopt);
    EXPECT_EQ(process_env()("XDG_DATA_HOME"), std::optional<std::string>("/data/\xff\xfe"));
    testing::ScopedEnv empty("HOME", "");
    // An empty variable counts as unset in both forms, so callers need not test for an empty
    // string.
    EXPECT_EQ(process_env()("HOME"), std::nullopt);
    EXPECT_EQ(process_env_text()("HOME"), std::nullopt);
}

TEST(EarlierFolder, TheOldLinuxDataFolderGoesIntoTheApplicationFolder) {
    // Both variables are set to show that they play different parts: the old folder is found
    // through HOME alone, the new one through XDG_DATA_HOME.
    auto earlier = earlier_folder(fake_env({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}));
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->from, fs::path("/home/u/Library/Application Support/Orvel"));
    EXPECT_EQ(earlier->to, fs::path("/x/data/com.quendry.orvel"));
    EXPECT_EQ(earlier->done_when_exists, std::nullopt) << "done once the old folder is gone or empty";
    EXPECT_EQ(earlier->moved_last, fs::path(".minecraft"));
    // The inner folder comes first, because the outer one cannot be empty until the inner one is
    // gone.
    EXPECT_EQ(earlier->emptied_parents,
              (std::vector<fs::path>{"/home/u/Library/Application Support", "/home/u/Library"}));
    // Without HOME the old place is unknown, so there is nothing to move.
    EXPECT_FALSE(earlier_folder(fake_env({{"XDG_DATA_HOME", "/x/data"}})));
}

class Move : public ::testing::Test {
protected:
    // The same shape as the description checked above, with its paths placed below the test's own
    // folder.
    EarlierFolder folder() const {
        return {.from = dir.path() / "Library/Application Support/Orvel",
                .to = dir.path() / "share/com.quendry.orvel",
                .done_when_exists = std::nullopt,
                .emptied_parents = {dir.path() / "Library/Application Support", dir.path() / "Library"},
                .moved_last = fs::path(".minecraft")};
    }
    void write(const char* relative, const char* content) const { dir.write(relative, content); }
    TempDir dir;
};

TEST_F(Move, IntoNoFolderIsOneRenameAndTheEmptiedParentsGo) {
    write("Library/Application Support/Orvel/.minecraft/options.txt", "lang:en_us");
    write("Library/Application Support/Orvel/updates/last-apply.log", "log");
    // Neither the new folder nor its parent share/ exists yet, so the move has to make the parent
    // itself.
    ASSERT_TRUE(move_earlier_folder(folder()));
    EXPECT_EQ(read_file(dir.path() / "share/com.quendry.orvel/.minecraft/options.txt"), "lang:en_us");
    EXPECT_EQ(read_file(dir.path() / "share/com.quendry.orvel/updates/last-apply.log"), "log");
    // Library disappearing shows that both parents were removed, the inner one first.
    EXPECT_FALSE(fs::exists(dir.path() / "Library"));
}

// The shell of the earlier build already made the application folder: the entries join its own.
TEST_F(Move, IntoTheShellsFolderKeepsWhatIsThereAndAParentThatHoldsMoreStays) {
    write("Library/Application Support/Orvel/.minecraft/options.txt", "lang:en_us");
    write("Library/Application Support/Orvel/.orvel_background.png", "png");
    // This entry shares a parent with the old folder and must survive. It is also what keeps that
    // parent from being removed.
    write("Library/Application Support/Other App/settings", "another program's");
    // The entries already in the new folder have other names than those arriving, so both sets can
    // stand side by side.
    write("share/com.quendry.orvel/plugins/demo/main.tz", "plugin");
    write("share/com.quendry.orvel/webview/data/local", "storage");
    ASSERT_TRUE(move_earlier_folder(folder()));
    const fs::path to = dir.path() / "share/com.quendry.orvel";
    EXPECT_EQ(read_file(to / ".minecraft/options.txt"), "lang:en_us");
    EXPECT_EQ(read_file(to / ".orvel_background.png"), "png");
    EXPECT_EQ(read_file(to / "plugins/demo/main.tz"), "plugin");
    EXPECT_EQ(read_file(to / "webview/data/local"), "storage");
    EXPECT_FALSE(fs::exists(dir.path() / "Library/Application Support/Orvel"));
    EXPECT_EQ(read_file(dir.path() / "Library/Application Support/Other App/settings"), "another program's");
}

TEST_F(Move, ANameTakenOnBothSidesMovesNothingAndReplacesNothing) {
    write("Library/Application Support/Orvel/.minecraft/options.txt", "lang:en_us");
    write("Library/Application Support/Orvel/updates/a", "old a");
    // Two names are taken on both sides: the folder plugins, even though the files in it differ,
    // and the file zz-notes.txt. Folders of the same name are not merged.
    write("Library/Application Support/Orvel/plugins/old.tz", "old plugin");
    write("Library/Application Support/Orvel/zz-notes.txt", "old notes");
    write("share/com.quendry.orvel/plugins/new.tz", "new plugin");
    write("share/com.quendry.orvel/zz-notes.txt", "new notes");
    // .minecraft and updates have no counterpart and could have been moved on their own. They stay
    // too, so a failed move does not leave the data split between two places.
    auto moved = move_earlier_folder(folder());
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().message.empty());
    const fs::path from = dir.path() / "Library/Application Support/Orvel";
    const fs::path to = dir.path() / "share/com.quendry.orvel";
    EXPECT_EQ(read_file(from / ".minecraft/options.txt"), "lang:en_us");
    EXPECT_EQ(read_file(from / "updates/a"), "old a");
    EXPECT_EQ(read_file(from / "plugins/old.tz"), "old plugin");
    EXPECT_EQ(read_file(from / "zz-notes.txt"), "old notes");
    EXPECT_EQ(read_file(to / "plugins/new.tz"), "new plugin");
    EXPECT_EQ(read_file(to / "zz-notes.txt"), "new notes");
    // Together with the old files still being in place, this shows that the free names were
    // neither moved nor copied.
    EXPECT_FALSE(fs::exists(to / ".minecraft"));
    EXPECT_FALSE(fs::exists(to / "updates"));
    EXPECT_FALSE(fs::exists(to / "plugins/old.tz"));
}

}  // namespace
}  // namespace orvel::app_folders
