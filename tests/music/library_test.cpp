// The library on disk: imports (free names, what is skipped, folder walks with links), the listing's
// order and filters, removals, and that nothing outside the library is ever touched.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "music/exclusive_copy.h"
#include "music/import.h"
#include "music/library.h"
#include "support/diagnostics_buffer.h"
#include "support/temp_home.h"

namespace orvel::music {
namespace {

namespace fs = std::filesystem;
using orvel::testing::read_file;
using orvel::testing::DiagnosticsBuffer;
using orvel::testing::TempDir;

// Each test works in its own temporary folder: sources go under from/, and the library being
// tested is lib/ beside it. Keeping the two apart lets a test check that a refused name or a link
// has left the folders outside lib/ as they were.
class Library : public ::testing::Test {
protected:
    // Writes a source file and returns its path. The default content is not empty, so a copy of it
    // can be told from an empty file.
    fs::path source(const std::string& relative, const std::string& content = "tone") {
        return dir.write("from/" + relative, content);
    }
    // Lists what is really in the playlist's folder, whatever its kind, so a temporary file left
    // behind would show up as well. A directory iterator promises no order, hence the sort. It
    // compares bytes: "Song (1).mp3" comes before "Song.mp3" because a space (0x20) is less than a
    // dot (0x2E).
    std::vector<std::string> files_in(const std::string& playlist) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root / playlist)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Keeps the order of the listing and does not sort, because that order is itself under test.
    std::vector<std::string> listed_names(const std::vector<MusicPlaylist>& list) const {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p.name);
        return out;
    }

    TempDir dir;
    DiagnosticsBuffer diagnostics;
    // Members are initialised in the order they are declared, so dir must stay above root: this
    // initialiser already creates a folder inside it.
    fs::path root = [this] {
        fs::create_directories(dir.path() / "lib");
        return dir.path() / "lib";
    }();
};

TEST_F(Library, ImportsTakeTheNextFreeNameAndNeverReplace) {
    dir.write("lib/Mix/Song.mp3", "old");
    dir.write("lib/Mix/Song (1).mp3", "older");
    auto song = source("Song.mp3", "new");
    // The playlist name is trimmed, so the songs land in the existing Mix. The same source is
    // given twice and is stored twice: Song.mp3 and Song (1).mp3 are taken, so the first copy
    // becomes Song (2).mp3 and the second Song (3).mp3.
    auto result = import_paths(root, " Mix ", {song.string(), song.string()}, diagnostics);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->imported, 2u);
    EXPECT_EQ(result->skipped, 0u);
    EXPECT_EQ(files_in("Mix"), (std::vector<std::string>{"Song (1).mp3", "Song (2).mp3", "Song (3).mp3", "Song.mp3"}));
    EXPECT_EQ(read_file(root / "Mix/Song.mp3"), "old");
    EXPECT_EQ(read_file(root / "Mix/Song (2).mp3"), "new");
}

// Another import may have stored the name after this one read the playlist: the copy still does not
// replace it.
TEST_F(Library, ACopyDoesNotReplaceANameTakenSinceTheSetWasMade) {
    dir.write("lib/Mix/Song.mp3", "stored meanwhile");
    // The empty set says that no name is taken, while Song.mp3 is already on disk. The copy has to
    // find that out when it creates the file, and then go on to the next number.
    auto name = copy_into_playlist(root / "Mix", source("Song.mp3", "new"), {}, diagnostics);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "Song (1).mp3");
    EXPECT_EQ(read_file(root / "Mix/Song.mp3"), "stored meanwhile");
    EXPECT_EQ(read_file(root / "Mix/Song (1).mp3"), "new");
}

TEST_F(Library, WhatIsNoSongIsSkipped) {
    // Two of the seven paths count as songs, as the extension is compared without regard to case.
    // The other five are skipped for different reasons: two other file types, a name that is
    // nothing but ".mp3", a file that does not exist, and a folder.
    std::vector<std::string> paths = {source("Track.MP3").string(), source("clip.MKV").string(),
                                      source("cover.jpg").string(),  source("notes.txt").string(),
                                      source(".mp3").string(),       (dir.path() / "from/missing.mp3").string(),
                                      (dir.path() / "from").string()};
    auto result = import_paths(root, "Mix", paths, diagnostics);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->imported, 2u);
    EXPECT_EQ(result->skipped, 5u);
    EXPECT_EQ(files_in("Mix"), (std::vector<std::string>{"Track.MP3", "clip.MKV"}));
}

TEST_F(Library, BadPlaylistNamesTouchNothing) {
    auto song = source("a.mp3").string();
    EXPECT_EQ(import_paths(root, "  ", {song}, diagnostics).error().message, "歌单名不能为空");
    EXPECT_EQ(import_paths(root, "../escape", {song}, diagnostics).error().message, "歌单名不合法");
    EXPECT_EQ(import_paths(root, "a\nb", {song}, diagnostics).error().message, "歌单名不合法");
    // The name is checked before a folder is made for it, so a refused import leaves the library
    // as empty as it was.
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_FALSE(fs::exists(dir.path() / "escape"));
}

TEST_F(Library, APlaylistLinkLeadingOutOfTheLibraryIsNotFilled) {
    fs::create_directories(dir.path() / "elsewhere");
    // The link itself lies directly in the library and has a valid name. Only following it shows
    // that the copies would land in elsewhere.
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "Linked");
    auto result = import_paths(root, "Linked", {source("a.mp3").string()}, diagnostics);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "无法创建歌单目录: 歌单目录指向音乐库以外");
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

// A source that is not what it was when opened (here a file whose size reads as 0 but that holds bytes)
// leaves no file behind, neither under its name nor as a temporary one.
TEST_F(Library, ASourceThatChangesDuringTheCopyLeavesNothing) {
    fs::create_directories(root / "Mix");
    // The callback ignores its argument and offers one fixed name. The playlist folder is made
    // beforehand, so it being empty afterwards means that neither that name nor a temporary file
    // was left.
    auto copied = copy_exclusive("/proc/self/status", root / "Mix", [](unsigned) { return std::string("status.mp3"); });
    ASSERT_FALSE(copied);
    EXPECT_TRUE(fs::is_empty(root / "Mix"));

    // A source that cannot be opened at all has to leave the folder just as empty.
    auto vanished = copy_exclusive(dir.path() / "from/gone.mp3", root / "Mix", [](unsigned) { return std::string("gone.mp3"); });
    ASSERT_FALSE(vanished);
    EXPECT_TRUE(fs::is_empty(root / "Mix"));
}

TEST_F(Library, AFailedCopyIsCountedAndLogged) {
    // Its size reads as 0 while it holds bytes: the copy cannot be checked and is dropped.
    fs::create_directories(dir.path() / "from");
    // The link's own name ends in .mp3, so it passes the test for audio names and the failure
    // comes from the copy itself. The folder from/ has to exist already, because source() is
    // called only later.
    fs::create_symlink("/proc/self/status", dir.path() / "from/status.mp3");
    auto result =
        import_paths(root, "Mix", {(dir.path() / "from/status.mp3").string(), source("a.mp3").string()}, diagnostics);
    ASSERT_TRUE(result);
    // The failing file comes first in the list, and the one after it is still imported: one failed
    // copy does not end the import.
    EXPECT_EQ(result->imported, 1u);
    EXPECT_EQ(result->skipped, 1u);
    // The line names the source and the place it was meant for. The reason after the last colon is
    // not compared.
    EXPECT_NE(diagnostics.text().find("[音乐库] 复制失败 " + (dir.path() / "from/status.mp3").string() + " → " +
                                      (root / "Mix/status.mp3").string() + ": "),
              std::string::npos)
        << diagnostics.text();
    EXPECT_EQ(files_in("Mix"), (std::vector<std::string>{"a.mp3"}));
}

TEST_F(Library, AFolderBecomesOnePlaylistInPathOrder) {
    source("Album/01.mp3", "top");
    source("Album/CD1/01.mp3", "cd1");
    source("Album/CD1.mp3", "single");
    source("Album/.hidden/02.mp3");
    source("Album/.dot.mp3", "hidden file");
    source("Album/cover.jpg");
    // The trailing slash does not matter: the playlist is still named Album.
    auto result = import_folder(root, dir.path() / "from/Album/", diagnostics);
    ASSERT_TRUE(result) << result.error().message;
    // The four are .dot.mp3, 01.mp3, CD1/01.mp3 and CD1.mp3, and the skipped one is cover.jpg. The
    // song in .hidden is in neither count, because hidden folders are not entered, while a hidden
    // file is imported.
    EXPECT_EQ(result->imported, 4u);
    EXPECT_EQ(result->skipped, 1u);
    // Path order, component by component in bytes: .dot.mp3, 01.mp3, CD1/01.mp3, CD1.mp3.
    EXPECT_EQ(read_file(root / "Album/01.mp3"), "top");
    // The subfolders are flattened into one playlist, so two songs want the name 01.mp3. The path
    // order decides which keeps it: the one at the top comes first, and the one from CD1 gets the
    // number.
    EXPECT_EQ(read_file(root / "Album/01 (1).mp3"), "cd1");
    EXPECT_EQ(read_file(root / "Album/CD1.mp3"), "single");
    EXPECT_EQ(read_file(root / "Album/.dot.mp3"), "hidden file");
}

TEST_F(Library, AFolderWalkEndsOnLinksThatLoop) {
    source("Loop/a.mp3");
    fs::create_directory_symlink(dir.path() / "from/Loop", dir.path() / "from/Loop/again");
    // This link leads to the parent, which holds Loop again, so following it comes back to the
    // start. The walk has to recognise folders it has already visited, or it would not end or
    // would store a.mp3 more than once.
    fs::create_directory_symlink(dir.path() / "from", dir.path() / "from/Loop/up");
    source("b.mp3");
    auto result = import_folder(root, dir.path() / "from/Loop", diagnostics);
    ASSERT_TRUE(result);
    // a.mp3 once (the tree is not walked again through "again"), and b.mp3 through "up".
    EXPECT_EQ(files_in("Loop"), (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

TEST_F(Library, FolderImportFailures) {
    // A file and a path that does not exist give the same message.
    EXPECT_EQ(import_folder(root, source("a.mp3"), diagnostics).error().message, "所选路径不是文件夹");
    EXPECT_EQ(import_folder(root, dir.path() / "nothing", diagnostics).error().message, "所选路径不是文件夹");
    // The folder exists, but its name would become the playlist's name and has to pass the same
    // check as a typed one. The line break fails it.
    fs::create_directories(dir.path() / "from/a\nb");
    EXPECT_EQ(import_folder(root, dir.path() / "from/a\nb", diagnostics).error().message, "歌单名不合法");
}

TEST_F(Library, AFolderOfPicturesLeavesAnEmptyPlaylistThatIsNotListedButCanBeDeleted) {
    source("Pics/a.png");
    source("Pics/b.jpg");
    auto result = import_folder(root, dir.path() / "from/Pics", diagnostics);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->imported, 0u);
    EXPECT_EQ(result->skipped, 2u);
    // The playlist's folder is made even though no song goes into it.
    EXPECT_TRUE(fs::is_directory(root / "Pics"));
    // The listing leaves out playlists without songs, but deletion goes by the folder, so the
    // empty one can still be removed.
    EXPECT_TRUE(list_library(root).value().empty());
    EXPECT_TRUE(delete_playlist(root, "Pics"));
    EXPECT_FALSE(fs::exists(root / "Pics"));
}

TEST_F(Library, TheListingsOrderAndWhatItLeavesOut) {
    // The three songs have different sizes (3, 2 and 1 bytes), so the size checked below belongs
    // to one of them alone.
    dir.write("lib/alpha/c.mp3", "ccc");
    dir.write("lib/alpha/B.mp3", "bb");
    dir.write("lib/alpha/a.mp3", "a");
    dir.write("lib/alpha/Äb.mp3", "");
    dir.write("lib/alpha/notes.txt", "");
    fs::create_directories(root / "alpha/sub");
    dir.write("lib/alpha/sub/deep.mp3", "");
    dir.write("lib/Zed/z.ogg", "");
    dir.write("lib/.hidden/h.mp3", "");
    dir.write("lib/top.mp3", "");
    dir.write("lib/Empty/readme.txt", "");
    fs::create_directory_symlink(root / "alpha", root / "linked");
    fs::create_symlink(root / "alpha/a.mp3", root / "Zed/link.mp3");

    auto list = list_library(root);
    ASSERT_TRUE(list) << list.error().message;
    // Playlists are ordered by bytes, so "Zed" precedes "alpha" ('Z' is 0x5A, 'a' is 0x61). Left
    // out are the hidden folder, the song lying loose in the library, the folder without songs and
    // the linked folder.
    EXPECT_EQ(listed_names(*list), (std::vector<std::string>{"Zed", "alpha"}));
    std::vector<std::string> songs;
    for (const auto& s : (*list)[1].songs) songs.push_back(s.filename);
    // Songs, unlike playlists, are ordered without regard to ASCII case: a, B, c. The name that
    // starts with a non-ASCII letter comes last. The text file and the song in the subfolder are
    // missing.
    EXPECT_EQ(songs, (std::vector<std::string>{"a.mp3", "B.mp3", "c.mp3", "Äb.mp3"}));
    EXPECT_EQ((*list)[1].songs[2].size, 3u);
    EXPECT_EQ((*list)[1].songs[2].rel_path, "alpha/c.mp3");
    // Zed also holds link.mp3, a link to a real song; links are not listed, even inside the
    // library.
    ASSERT_EQ((*list)[0].songs.size(), 1u);
    EXPECT_EQ((*list)[0].songs[0].filename, "z.ogg");

    auto json = to_json(*list);
    // The text is compared as a whole, which fixes the key names, their order and the size as a
    // number.
    EXPECT_EQ(json[1]["songs"][0].dump(), R"({"filename":"a.mp3","relPath":"alpha/a.mp3","size":1})");
}

TEST_F(Library, AnUnreadableLibraryFailsTheListing) {
    auto missing = list_library(dir.path() / "none");
    ASSERT_FALSE(missing);
    // rfind with position 0 tests whether the message starts with this text; what follows is not
    // compared.
    EXPECT_EQ(missing.error().message.rfind("读取音乐库失败: ", 0), 0u);
}

TEST_F(Library, RemovingSongs) {
    dir.write("lib/Mix/x.mp3", "");
    dir.write("lib/Mix/y.mp3", "");
    fs::create_directories(root / "Mix/folder.mp3");
    // Only the last component of the name counts, so this removes Mix/x.mp3 although there is no
    // folder sub.
    EXPECT_TRUE(remove_song(root, "Mix", "sub/x.mp3"));
    EXPECT_FALSE(fs::exists(root / "Mix/x.mp3"));
    EXPECT_EQ(remove_song(root, "Mix", "x.mp3").error().message, "歌曲不存在");
    EXPECT_EQ(remove_song(root, "Mix", "..").error().message, "文件名不合法");
    // The length is given because a plain literal would end at the NUL and leave just "a".
    EXPECT_EQ(remove_song(root, "Mix", std::string("a\0y.mp3", 7)).error().message, "文件名不合法");
    EXPECT_EQ(remove_song(root, "..", "y.mp3").error().message, "歌单名不合法");
    // A folder named like a song gives a failure of its own kind and stays in place.
    EXPECT_EQ(remove_song(root, "Mix", "folder.mp3").error().message.rfind("删除歌曲失败: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(root / "Mix/folder.mp3"));

    // A removed song's name is free again.
    auto again = import_paths(root, "Mix", {source("x.mp3").string()}, diagnostics);
    ASSERT_TRUE(again);
    // The new copy gets the plain name, not a numbered one.
    EXPECT_TRUE(fs::exists(root / "Mix/x.mp3"));
}

// A backslash is an ordinary character of a file name here: the song that holds one is removed, and
// the one named by what follows it stays.
TEST_F(Library, ASongWhoseNameHoldsABackslashIsRemovedOnItsOwn) {
    // The name holds a single backslash. The other two files are those that would be hit if it
    // were read as a separator: y.mp3 as the last component, a/y.mp3 as the whole path.
    dir.write("lib/Mix/a\\y.mp3", "");
    dir.write("lib/Mix/y.mp3", "");
    dir.write("lib/Mix/a/y.mp3", "");
    ASSERT_TRUE(remove_song(root, "Mix", "a\\y.mp3"));
    EXPECT_FALSE(fs::exists(root / "Mix/a\\y.mp3"));
    EXPECT_TRUE(fs::exists(root / "Mix/y.mp3"));
    EXPECT_TRUE(fs::exists(root / "Mix/a/y.mp3"));
}

TEST_F(Library, NothingOutsideTheLibraryIsRemovedThroughALink) {
    auto outside = dir.write("elsewhere/keep.mp3", "precious");
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "Linked");
    // A linked folder is treated as if it were not there, for songs and for the playlist alike, so
    // the file behind it keeps its content.
    EXPECT_EQ(remove_song(root, "Linked", "keep.mp3").error().message, "歌曲不存在");
    EXPECT_EQ(delete_playlist(root, "Linked").error().message, "歌单不存在");
    EXPECT_EQ(read_file(outside), "precious");
}

TEST_F(Library, DeletingPlaylists) {
    dir.write("lib/Mix/x.mp3", "");
    // The playlist is removed together with its subfolders, including files that the listing does
    // not show.
    dir.write("lib/Mix/sub/y.mp3", "");
    EXPECT_TRUE(delete_playlist(root, " Mix "));
    EXPECT_FALSE(fs::exists(root / "Mix"));
    EXPECT_EQ(delete_playlist(root, "Mix").error().message, "歌单不存在");
    EXPECT_EQ(delete_playlist(root, "").error().message, "歌单名不能为空");
    // Joined to the library's path, "." would mean the library itself, so the name is refused and
    // the last check makes sure that the root still stands.
    EXPECT_EQ(delete_playlist(root, ".").error().message, "歌单名不合法");
    EXPECT_TRUE(fs::exists(root));
}

}  // namespace
}  // namespace orvel::music
