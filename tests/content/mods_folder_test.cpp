// A version's mods folder: which files are mods and in what order, switching one off and on,
// deleting one, opening the folder, and names that would leave the folder.
#include <gtest/gtest.h>

#include "content/mods_folder.h"
#include "content_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using content::compare_display_names;

class ModsFolder : public ContentFixture {
protected:
    fs::path mods = version_dir("1.20.1") / "mods";
    void add(const std::string& name, const std::string& content = "x") { write_file(mods / name, content); }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const auto& mod : content::list_mod_files(mods))
            out.push_back(mod.file_name + "=" + mod.display_name + (mod.enabled ? "" : " (off)"));
        return out;
    }
};

TEST_F(ModsFolder, OnlyJarAndDisabledFilesAreModsInCaseInsensitiveOrder) {
    EXPECT_TRUE(content::list_mod_files(mods).empty()) << "no folder: no mods";
    for (const char* name : {"cherry.jar", "a.jar.disabled", "Banana.jar", "b.disabled", "d.jar.jar", "e.JAR", "e.zip",
                             "mod-extra.jar", "mod.jar", "apple.jar"})
        add(name);
    fs::create_directories(mods / "f.jar");
    fs::create_symlink(mods / "cherry.jar", mods / "link.jar");
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.jar.disabled=a (off)", "apple.jar=apple", "b.disabled=b (off)",
                                                  "Banana.jar=Banana", "cherry.jar=cherry", "d.jar.jar=d", "link.jar=link",
                                                  "mod.jar=mod", "mod-extra.jar=mod-extra"}));
    auto json = content::to_json(content::list_mod_files(mods)[0]);
    EXPECT_EQ(json.dump(), R"({"fileName":"a.jar.disabled","displayName":"a","enabled":false,"size":1})");
}

TEST(DisplayNames, CompareLowerCasedAsUtf8WithAPrefixFirst) {
    EXPECT_LT(compare_display_names("apple", "Banana"), 0);
    EXPECT_LT(compare_display_names("mod", "mod-extra"), 0);
    EXPECT_EQ(compare_display_names("ÄPFEL", "äpfel"), 0) << "full Unicode lower-casing";
    EXPECT_GT(compare_display_names("zeta", "Alpha"), 0);
}

TEST_F(ModsFolder, EqualNamesKeepTheFolderListingOrder) {
    add("same.jar");
    add("same.jar.disabled");
    std::vector<std::string> folder_order;
    for (const auto& e : fs::directory_iterator(mods)) folder_order.push_back(e.path().filename().string());
    std::vector<std::string> got;
    for (const auto& mod : content::list_mod_files(mods)) got.push_back(mod.file_name);
    EXPECT_EQ(got, folder_order);
}

TEST_F(ModsFolder, SwitchingRenamesOnlyWhenTheOtherNameIsFree) {
    struct Step {
        const char* name;
        std::vector<std::string> before;
        std::string file_name;
        bool enabled;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"off", {"a.jar"}, "a.jar", false, {"a.jar.disabled"}},
        {"on by the plain name", {"a.jar.disabled"}, "a.jar", true, {"a.jar"}},
        {"on by the disabled name", {"a.jar.disabled"}, "a.jar.disabled", true, {"a.jar"}},
        {"off while both exist changes nothing", {"a.jar", "a.jar.disabled"}, "a.jar", false, {"a.jar", "a.jar.disabled"}},
        {"a mod that is not there", {}, "gone.jar", true, {}},
    };
    for (const auto& step : steps) {
        fs::remove_all(mods);
        fs::create_directories(mods);
        for (const auto& name : step.before) add(name);
        auto got = content::toggle_mod_file(mods, step.file_name, step.enabled);
        ASSERT_TRUE(got) << step.name << ": " << got.error().message;
        EXPECT_EQ(names_in(mods), step.after) << step.name;
    }
}

TEST_F(ModsFolder, DeletingRemovesBothNames) {
    add("a.jar");
    add("a.jar.disabled");
    add("b.jar");
    ASSERT_TRUE(content::delete_mod_file(mods, "a.jar.disabled"));
    EXPECT_EQ(names_in(mods), std::vector<std::string>{"b.jar"});
    EXPECT_TRUE(content::delete_mod_file(mods, "none.jar"));
    fs::create_directories(mods / "dir.jar");
    auto folder = content::delete_mod_file(mods, "dir.jar");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message.rfind("删除模组失败（若游戏正在运行，请先关闭游戏）: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(mods / "dir.jar"));
}

TEST_F(ModsFolder, TwoDotsInsideAFileNameAreNoParentStep) {
    add("cool..mod.jar");
    ASSERT_TRUE(content::toggle_mod_file(mods, "cool..mod.jar", false));
    EXPECT_EQ(names_in(mods), std::vector<std::string>{"cool..mod.jar.disabled"});
    ASSERT_TRUE(content::toggle_mod_file(mods, "cool..mod.jar.disabled", true));
    EXPECT_EQ(names_in(mods), std::vector<std::string>{"cool..mod.jar"});
    ASSERT_TRUE(content::delete_mod_file(mods, "cool..mod.jar"));
    EXPECT_TRUE(names_in(mods).empty());
}

TEST_F(ModsFolder, NamesThatLeaveTheFolderTouchNothing) {
    add("keep.jar");
    write_file(version_dir("1.20.1") / "outside.jar", "x");
    const std::vector<std::string> names = {"..", "../outside.jar", "a/b.jar", "a\\b.jar", ".disabled",
                                            std::string("x\0y.jar", 7), "a\x01.jar", ""};
    for (const auto& name : names) {
        EXPECT_FALSE(content::toggle_mod_file(mods, name, false)) << name;
        EXPECT_FALSE(content::delete_mod_file(mods, name)) << name;
    }
    EXPECT_EQ(names_in(mods), std::vector<std::string>{"keep.jar"});
    EXPECT_TRUE(fs::exists(version_dir("1.20.1") / "outside.jar"));
    EXPECT_FALSE(content::mods_folder(home.game_dir(), ".."));
    EXPECT_FALSE(content::mods_folder(home.game_dir(), "a/b"));
}

TEST_F(ModsFolder, OpeningCreatesTheFolderFirst) {
    ASSERT_TRUE(content::open_mods_folder(mods, opener));
    EXPECT_TRUE(fs::is_directory(mods));
    EXPECT_EQ(opener.opened, std::vector<std::string>{mods.string()});
}

}  // namespace
}  // namespace orvel::testing
