// The five commands as the page calls them: arguments, the JSON the page reads, and the library in
// the context's per-application folder.
#include <gtest/gtest.h>

#include "core/core_fixture.h"
#include "music/commands.h"

namespace orvel::music {
namespace {

namespace fs = std::filesystem;

class MusicCommands : public orvel::testing::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        context->app_data_dir = home.path() / ".local/share/com.quendry.orvel";
        register_music_commands(table, diagnostics);
    }
    fs::path library() const { return home.path() / ".local/share/com.quendry.orvel/music_library"; }
};

TEST_F(MusicCommands, AFreshLibraryIsMadeAndEmpty) {
    auto list = call("music_list");
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_EQ(list->dump(), "[]");
    EXPECT_TRUE(fs::is_directory(library()));
}

TEST_F(MusicCommands, ImportListRemoveDelete) {
    auto song = home.write("Music/Tone.ogg", "ogg bytes");
    auto imported = call("music_import_paths", {{"playlist", "Mix"}, {"paths", {song.string(), song.string()}}});
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(imported->dump(), R"({"imported":2,"skipped":0})");
    auto folder = call("music_import_folder", {{"folder", (home.path() / "Music").string()}});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->dump(), R"({"imported":1,"skipped":0})");

    EXPECT_EQ(call("music_list")->dump(),
              R"([{"name":"Mix","songs":[{"filename":"Tone (1).ogg","relPath":"Mix/Tone (1).ogg","size":9},)"
              R"({"filename":"Tone.ogg","relPath":"Mix/Tone.ogg","size":9}]},)"
              R"({"name":"Music","songs":[{"filename":"Tone.ogg","relPath":"Music/Tone.ogg","size":9}]}])");

    EXPECT_EQ(call("music_remove_song", {{"playlist", "Mix"}, {"filename", "Tone.ogg"}})->dump(), "null");
    EXPECT_EQ(call("music_remove_song", {{"playlist", "Mix"}, {"filename", "Tone.ogg"}}).error().message, "歌曲不存在");
    EXPECT_EQ(call("music_delete_playlist", {{"playlist", "Music"}})->dump(), "null");
    EXPECT_FALSE(fs::exists(library() / "Music"));
    EXPECT_TRUE(fs::exists(song));
}

TEST_F(MusicCommands, FailuresAreTheirTexts) {
    EXPECT_EQ(call("music_import_paths", {{"playlist", " "}, {"paths", Json::array()}}).error().message, "歌单名不能为空");
    EXPECT_EQ(call("music_import_folder", {{"folder", "/nowhere/at/all"}}).error().message, "所选路径不是文件夹");
    EXPECT_FALSE(call("music_import_paths", {{"playlist", "Mix"}}));  // paths missing: the argument error
    context->app_data_dir.clear();
    EXPECT_EQ(call("music_list").error().message.rfind("无法定位应用数据目录: ", 0), 0u);
}

}  // namespace
}  // namespace orvel::music
