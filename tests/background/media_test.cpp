#include <set>

#include <gtest/gtest.h>
#include <unistd.h>

#include "background/commands.h"
#include "background/media.h"
#include "core/core_fixture.h"
#include "platform/digest.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

class Background : public testing::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        background::register_background_commands(table);
    }
    std::set<std::string> data_files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data_dir()))
            if (!entry.is_directory()) names.insert(entry.path().filename().string());
        return names;
    }
    Result<Json> import(const fs::path& source) { return call("import_background_media", {{"sourcePath", source.string()}}); }
    std::string stored(const char* name) const { return (data_dir() / name).string(); }
};

TEST_F(Background, ImportLowerCasesTheExtensionAndReplacesEarlierMedia) {
    auto photo = home.write("Pictures/Photo.JPG", "jpeg bytes");
    ASSERT_EQ(import(photo), Json(stored(".orvel_background.jpg")));
    EXPECT_EQ(read_file(data_dir() / ".orvel_background.jpg"), "jpeg bytes");

    home.write(".local/share/com.quendry.orvel/orvel_background.gif", "older style name");
    home.write(".local/share/com.quendry.orvel/notes.txt", "unrelated");
    auto clip = home.write("Movies/clip.webm", "webm bytes");
    ASSERT_EQ(import(clip), Json(stored(".orvel_background.webm")));
    EXPECT_EQ(data_files(), (std::set<std::string>{".orvel_background.webm", "notes.txt"}));
}

TEST_F(Background, RefusedImportsKeepTheEarlierBackground) {
    ASSERT_TRUE(import(home.write("a.png", "png")));
    struct Refused {
        fs::path source;
        std::string message;
    };
    fs::create_directories(home.path() / "folder.png");
    for (const auto& refused : {Refused{home.write("notes.txt", "t"), "不支持的背景文件类型：.txt"},
                                Refused{home.write("Shout.TXT", "t"), "不支持的背景文件类型：.txt"},
                                Refused{home.write("README", "r"), "无法识别文件类型"},
                                Refused{home.write(".png", "hidden"), "无法识别文件类型"},
                                Refused{home.path() / "folder.png", "文件不存在，或选中的不是一个文件"},
                                Refused{home.path() / "missing.png", "文件不存在，或选中的不是一个文件"}}) {
        auto reply = import(refused.source);
        ASSERT_FALSE(reply) << refused.source;
        EXPECT_EQ(reply.error().message, refused.message);
    }
    EXPECT_EQ(data_files(), std::set<std::string>{".orvel_background.png"});
}

TEST_F(Background, ReimportingTheCurrentBackgroundKeepsIt) {
    ASSERT_TRUE(import(home.write("wall.mp4", "video bytes")));
    ASSERT_EQ(import(data_dir() / ".orvel_background.mp4"), Json(stored(".orvel_background.mp4")));
    EXPECT_EQ(read_file(data_dir() / ".orvel_background.mp4"), "video bytes");
    EXPECT_EQ(data_files(), std::set<std::string>{".orvel_background.mp4"});
}

TEST_F(Background, FailedCopyKeepsTheEarlierBackgroundAndLeavesNoStagingFile) {
    ASSERT_TRUE(import(home.write("a.png", "png")));
    // A regular file whose content cannot be read: the copy fails after the checks pass. Root reads
    // any plain file, but not a write-only kernel attribute.
    fs::path unreadable = home.path() / "unreadable.gif";
    if (::geteuid() != 0) {
        home.write("unreadable.gif", "locked");
        fs::permissions(unreadable, fs::perms::none);
    } else {
        fs::create_symlink("/sys/bus/pci/rescan", unreadable);
    }
    auto reply = import(unreadable);
    if (reply) GTEST_SKIP() << "no unreadable regular file on this system";
    EXPECT_EQ(reply.error().message.rfind("复制文件失败: ", 0), 0u) << reply.error().message;
    EXPECT_EQ(data_files(), std::set<std::string>{".orvel_background.png"});
}

TEST_F(Background, SaveImageKeepsTheExtensionCaseOrFallsBackToPng) {
    auto png = digest::base64_encode("\x89PNG data");
    ASSERT_EQ(call("save_background_image", {{"base64Data", png}, {"fileName", "pic.WebP"}}),
              Json(stored(".orvel_background.WebP")));
    EXPECT_EQ(read_file(data_dir() / ".orvel_background.WebP"), "\x89PNG data");
    ASSERT_EQ(call("save_background_image", {{"base64Data", png}, {"fileName", "pic"}}),
              Json(stored(".orvel_background.png")));
    EXPECT_EQ(data_files(), std::set<std::string>{".orvel_background.png"});
    // A name that is not a plain file name cannot steer where the picture goes.
    ASSERT_EQ(call("save_background_image", {{"base64Data", png}, {"fileName", std::string("x.a\\b\x01")}}),
              Json(stored(".orvel_background.png")));
    ASSERT_EQ(call("save_background_image", {{"base64Data", png}, {"fileName", "../../x.jpg/.."}}),
              Json(stored(".orvel_background.png")));
    // A name with folders counts by its last component only: a folder's full stop lends nothing.
    ASSERT_EQ(call("save_background_image", {{"base64Data", png}, {"fileName", "photos.d/sky.GIF/"}}),
              Json(stored(".orvel_background.GIF")));
    ASSERT_EQ(call("save_background_image", {{"base64Data", png}, {"fileName", "photos.d/sky"}}),
              Json(stored(".orvel_background.png")));
}

TEST_F(Background, SaveImageRefusesBase64ThatIsNotCanonical) {
    ASSERT_TRUE(call("save_background_image", {{"base64Data", digest::base64_encode("old")}, {"fileName", "a.png"}}));
    for (std::string bad : {std::string("YWJj\nZGVm"), std::string("YWI"), std::string("YWI=="),
                            std::string("data:image/png;base64,YWJj"), std::string("YWJ="), std::string("Y===")}) {
        auto reply = call("save_background_image", {{"base64Data", bad}, {"fileName", "b.gif"}});
        ASSERT_FALSE(reply) << bad;
        EXPECT_EQ(reply.error().message.rfind("解码图片失败: ", 0), 0u) << reply.error().message;
    }
    EXPECT_EQ(data_files(), std::set<std::string>{".orvel_background.png"});
    EXPECT_EQ(read_file(data_dir() / ".orvel_background.png"), "old");
}

TEST_F(Background, RemoveDeletesOnlyTheStoredBackground) {
    auto path = *import(home.write("a.png", "png"));
    auto other = home.write(".local/share/com.quendry.orvel/keep.png", "k");
    auto outside = home.write("elsewhere/.orvel_background.png", "o");
    for (const auto& untouched : {other.string(), outside.string(), std::string("relative/.orvel_background.png")})
        ASSERT_EQ(call("remove_background_image", {{"path", untouched}}), Json(nullptr)) << untouched;
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(outside));

    ASSERT_EQ(call("remove_background_image", {{"path", (data_dir().string() + "//./.orvel_background.png")}}),
              Json(nullptr));
    EXPECT_FALSE(fs::exists(path.get<std::string>()));
    EXPECT_EQ(call("remove_background_image", {{"path", path}}), Json(nullptr));  // already gone: fine
}

TEST(PruneBackgroundMedia, DeletesBothNameFormsAndNothingElse) {
    testing::TempDir dir;
    for (const char* name : {".orvel_background.png", "orvel_background.mp4", ".orvel_background.jpg.orvel-tmp-1",
                             "orvel_backgroundx.png", "my.orvel_background.png", "keep.txt"})
        dir.write(name, "x");
    fs::create_directories(dir.path() / ".orvel_background.dir");
    background::prune_background_media(dir.path());
    background::prune_background_media(dir.path() / "missing");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"orvel_backgroundx.png", "my.orvel_background.png", "keep.txt",
                                           ".orvel_background.dir"}));
}

}  // namespace
}  // namespace orvel
