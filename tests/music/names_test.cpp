// The names the library is built from: playlist and song names from the page, the audio types, the
// free name for a copy and a folder's own name.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "music/names.h"
#include "support/case_name.h"

namespace orvel::music {
namespace {

namespace fs = std::filesystem;
using orvel::testing::sanitize;

// One row of a table: a name for the test, the input and the outcome. The input is a std::string
// so that it can hold a NUL.
struct NameCase {
    const char* name;
    std::string input;
    std::string expected;  // the folder or file name, or the failure text
};

// An empty fixture; it and SongNames are separate classes so that the two tables, which share
// NameCase, run against different functions.
class PlaylistNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlaylistNames, Resolve) {
    const auto& c = GetParam();
    auto dir = playlist_dir("/lib", c.input);
    // One comparison covers both outcomes: the folder's name on success, the message on failure. A
    // case expecting a failure thus also fails when the name is accepted.
    EXPECT_EQ(dir ? dir->filename().string() : dir.error().message, c.expected);
    if (dir) {
        // An accepted name must give a direct child of the library, not something deeper or
        // higher.
        EXPECT_EQ(dir->parent_path(), fs::path("/lib"));
    }
}

// Trimming also takes U+3000, the ideographic space. A name made of blanks counts as empty, which
// has a message of its own. "a\x01" is split from "b" because b is a hex digit and would become
// part of the escape. The NUL cases give their length (10 and 6), otherwise the string would end
// at "List" and be accepted.
INSTANTIATE_TEST_SUITE_P(Cases, PlaylistNames,
                         ::testing::Values(NameCase{"plain", "Road Trip", "Road Trip"},
                                           NameCase{"trimmed", "  Road Trip \u3000", "Road Trip"},
                                           NameCase{"dots inside", "Vol... 2", "Vol... 2"},
                                           NameCase{"empty", "", "歌单名不能为空"},
                                           NameCase{"blank", " \t ", "歌单名不能为空"},
                                           NameCase{"dot", ".", "歌单名不合法"},
                                           NameCase{"dot dot", "..", "歌单名不合法"},
                                           NameCase{"slash", "a/b", "歌单名不合法"},
                                           NameCase{"backslash is a character here", "a\\b", "a\\b"},
                                           NameCase{"control character", "a\x01" "b", "歌单名不合法"},
                                           NameCase{"NUL", std::string("List\0/../x", 10), "歌单名不合法"},
                                           NameCase{"NUL alone", std::string("List\0x", 6), "歌单名不合法"}),
                         [](const auto& info) { return sanitize(info.param.name); });

class SongNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SongNames, Resolve) {
    const auto& c = GetParam();
    // Unlike a playlist name, a song name may come with folders in front: they are dropped, not
    // refused.
    auto name = safe_filename(c.input);
    EXPECT_EQ(name ? *name : name.error().message, c.expected);
}

// The check applies to the last component: "sub/x.mp3" gives "x.mp3" and "b.mp3/" gives "b.mp3",
// but "a/.." is refused because ".." is what remains. Blanks give the message for an empty name,
// while "/" is invalid. With its length of 7, the NUL case keeps the part after "a.mp3".
INSTANTIATE_TEST_SUITE_P(Cases, SongNames,
                         ::testing::Values(NameCase{"plain", "x.mp3", "x.mp3"},
                                           NameCase{"last component", "sub/x.mp3", "x.mp3"},
                                           NameCase{"trailing slash", "b.mp3/", "b.mp3"},
                                           NameCase{"dots in the name", "Wait....mp3", "Wait....mp3"},
                                           NameCase{"empty", "  ", "文件名不能为空"},
                                           NameCase{"slash", "/", "文件名不合法"},
                                           NameCase{"dot dot", "..", "文件名不合法"},
                                           NameCase{"ends in dot dot", "a/..", "文件名不合法"},
                                           NameCase{"backslash is a character here", "a\\b.mp3", "a\\b.mp3"},
                                           NameCase{"control character", "a\x1f" "b.mp3", "文件名不合法"},
                                           NameCase{"NUL", std::string("a.mp3\0x", 7), "文件名不合法"}),
                         [](const auto& info) { return sanitize(info.param.name); });

TEST(AudioNames, TheFifteenTypesInAnyCase) {
    // Seventeen names for fifteen types: mp3 and flac appear twice, to cover upper and mixed case
    // and a name with several dots.
    for (const char* name : {"a.mp3", "Track.MP3", "clip.MKV", "x.wav", "x.m4a", "x.aac", "x.ogg", "x.wma", "x.mp4",
                             "x.m4v", "x.mov", "x.ogv", "x.flac", "x.opus", "x.aiff", "x.webm", "a.b.Flac"})
        EXPECT_TRUE(is_audio(name)) << name;
    // Only the last extension counts, so "x.mp3.part" is no song. ".mp3" has nothing before its
    // dot and "mp3" has no dot. A byte that is not valid UTF-8 simply matches no type.
    for (const char* name : {"cover.jpg", "notes.txt", ".mp3", "mp3", "x.mp3.part", "x.", "x.m\xFFp3", "x.aif"})
        EXPECT_FALSE(is_audio(name)) << name;
}

TEST(FreeNames, NumberedFromOneBeforeTheExtension) {
    EXPECT_EQ(unique_name("Song.mp3", {}), "Song.mp3");
    // Song.mp3 and number 1 are taken, so 2 is the first free one.
    EXPECT_EQ(unique_name("Song.mp3", {"Song.mp3", "Song (1).mp3"}), "Song (2).mp3");
    // The number goes before the last dot only, and without an extension, as in the next line, at
    // the end.
    EXPECT_EQ(unique_name("a.b.flac", {"a.b.flac"}), "a.b (1).flac");
    EXPECT_EQ(unique_name("README", {"README"}), "README (1)");
    EXPECT_EQ(unique_name("song.mp3", {"Song.mp3"}), "song.mp3");  // exact comparison
}

TEST(FolderNames, LastComponent) {
    EXPECT_EQ(folder_name("/music/Album/").value(), "Album");
    // "Album/." still means Album, but ".." is refused below and not resolved to /music.
    EXPECT_EQ(folder_name("/music/Album/.").value(), "Album");
    EXPECT_EQ(folder_name("/").error().message, "无法获取文件夹名");
    EXPECT_EQ(folder_name("/music/Album/..").error().message, "无法获取文件夹名");
    // A name that is not valid UTF-8 is a failure with its own message; it is not repaired.
    EXPECT_EQ(folder_name("/music/\xFF\xFE").error().message, "文件夹名不是有效文本");
}

}  // namespace
}  // namespace orvel::music
