// The folder scan through plugin_list: the three forms, what is passed over, which of two plugins of
// one id wins, and bad plugins that cost one line each while every other plugin still loads.
#include <sys/stat.h>

#include <thread>

#include <fmt/format.h>

#include "plugin_fixture.h"
#include "plugins/private_group.h"
#include "support/named_pipe.h"

namespace orvel::plugins::testing {
namespace {

using orvel::testing::ZipBuilder;

class Scan : public PluginFixture {};

TEST_F(Scan, EachFormLoadsAndOtherEntriesArePassedOver) {
    dir_plugin("folder", "name: 'F'\n");
    file_plugin("single", "name: 'S'\n");
    zip_plugin("zipped", ZipBuilder().add("main.tezli", "name: 'Z'\n"));
    write_file(root / "no-script" / "readme.txt", "a folder without main.tezli");
    // Not a plugin either, so its mode is nobody's business: no line about a folder others may write to.
    write_file(root / "shared-no-script" / "readme.txt", "a folder anyone may write to");
    fs::permissions(root / "shared-no-script", fs::perms::all);
    write_file(root / "notes.txt", "text");
    write_file(root / "CAPS.TEZLI", "name: 'caps'\n");
    write_file(root / ".tezli", "name: 'dot only'\n");
    write_file(root / "..tplugin", "stem is a dot");
    write_file(root / "nested" / "deeper" / "main.tezli", "name: 'too deep'\n");

    auto err = diagnostics.from_now();
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"folder", "single", "zipped"}));
    EXPECT_EQ(err.text().find("加载失败"), std::string::npos) << err.text();
    // The zipped plugin is unpacked beside its archive; the plugin folder itself holds nothing new.
    EXPECT_EQ(read_file(root / "zipped" / "main.tezli"), "name: 'Z'\n");
    EXPECT_FALSE(fs::exists(root / "no-script" / "main.tezli"));
}

TEST_F(Scan, OneIdLoadsOnceInTheOrderFoldersArchivesFiles) {
    // A folder beats an archive of its name, which is then neither unpacked nor loaded.
    dir_plugin("x", "name: 'from folder'\n");
    zip_plugin("x", ZipBuilder().add("main.tezli", "name: 'from archive'\n").add("extra.txt", "new"));
    // An archive beats a script of its name.
    zip_plugin("y", ZipBuilder().add("main.tezli", "name: 'from archive'\n"));
    file_plugin("y", "name: 'from script'\n");
    // A script stands in when the archive of its name cannot load.
    zip_plugin("z", ZipBuilder().add("main.tezli", "listen\n"));
    file_plugin("z", "name: 'from script'\n");

    auto err = diagnostics.from_now();
    const auto list = ok("plugin_list");
    std::map<std::string, std::string> names;
    for (const auto& info : list) names[info["id"]] = info["name"];
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"x", "from folder"}, {"y", "from archive"}, {"z", "from script"}}));
    EXPECT_FALSE(fs::exists(root / "x" / "extra.txt"));
    EXPECT_NE(err.text().find("[插件] 加载失败 z: Tezli 解析失败: 第 1 行："), std::string::npos) << err.text();
}

TEST_F(Scan, BadPluginsAreLeftOutWithALineAndTheRestLoad) {
    dir_plugin("good", "name: 'Good'\n");
    file_plugin("syntax", "name: 'S'\nt = CreateText('unclosed)\n");
    write_file(root / "latin" / "main.tezli", std::string("name: '\xE9t\xE9'\n"));
    zip_plugin("truncated", ZipBuilder().add("main.tezli", std::string(4000, 'a'), orvel::testing::ZipMethod::stored));
    fs::resize_file(root / "truncated.tplugin", 300);
    write_file(root / "garbage.tplugin", "this is not an archive");
    zip_plugin("buried", ZipBuilder().add("inner/main.tezli", "name: 'x'\n"));
    // An entry script that is a link out of its folder.
    write_file(temp.path() / "elsewhere.tezli", "name: 'outside'\n");
    fs::create_directories(root / "linked");
    fs::create_symlink(temp.path() / "elsewhere.tezli", root / "linked" / "main.tezli");

    auto err = diagnostics.from_now();
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"good"});
    const std::string lines = err.text();
    for (const char* expected : {"[插件] 加载失败 syntax: Tezli 解析失败: 第 ",
                                 "[插件] 加载失败 latin: 读取 main.tezli 失败: 文件不是有效的 UTF-8 文本",
                                 "[插件] 加载失败 truncated: ", "[插件] 加载失败 garbage: 解析插件包失败: ",
                                 "[插件] 加载失败 buried: 插件包顶层没有 main.tezli",
                                 "[插件] 加载失败 linked: 读取 main.tezli 失败: 入口脚本不在插件目录内"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;
    // A failed unpack leaves nothing behind, not even its temporary folder.
    EXPECT_FALSE(fs::exists(root / "truncated"));
    EXPECT_FALSE(fs::exists(root / "garbage"));
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".orvel-unpack-")) << entry.path();

    // Nothing is remembered about failures: the next scan tries again, and a repaired plugin loads.
    write_file(root / "syntax.tezli", "name: 'fixed'\n");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"good", "syntax"}));
}

// A pipe the player (or another program) left in the plugin folder under a plugin's name: the scan
// refuses it at once instead of waiting for a writer that never comes while holding the scan.
TEST_F(Scan, APipeNamedLikeAPluginIsPassedOverWithoutWaiting) {
    dir_plugin("good", "name: 'Good'\n");
    for (const char* name : {"pipe.tplugin", "pipe.tezli"}) {
        orvel::testing::NamedPipe pipe(root / name);
        ::chmod(pipe.path().c_str(), 0600);
        auto err = diagnostics.from_now();
        auto listed = pipe.answer_within(std::chrono::seconds(5), [&] { return listed_ids(); });
        ASSERT_TRUE(listed) << "the scan waited on " << name;
        EXPECT_EQ(*listed, std::vector<std::string>{"good"}) << name;
        EXPECT_NE(err.text().find("[插件] 加载失败 pipe: "), std::string::npos) << err.text();
        EXPECT_NE(err.text().find("不是普通文件"), std::string::npos) << err.text();
    }
    // The entry script of a plugin folder likewise.
    fs::create_directories(root / "pipe");
    orvel::testing::NamedPipe entry(root / "pipe" / "main.tezli");
    ::chmod(entry.path().c_str(), 0600);
    auto err = diagnostics.from_now();
    auto listed = entry.answer_within(std::chrono::seconds(5), [&] { return listed_ids(); });
    ASSERT_TRUE(listed) << "the scan waited on a folder's entry script";
    EXPECT_EQ(*listed, std::vector<std::string>{"good"});
    EXPECT_NE(err.text().find("[插件] 加载失败 pipe: 读取 main.tezli 失败: 不是普通文件"), std::string::npos) << err.text();
}

TEST_F(Scan, AFolderOthersMayWriteToIsNotLoaded) {
    dir_plugin("shared", "name: 'shared'\n");
    dir_plugin("mine", "name: 'mine'\n");
    file_plugin("open", "name: 'open'\n");
    // An entry script others may change, in a folder of the user's own, directly and through a link
    // inside the folder: the script read is the script checked.
    dir_plugin("open-script", "name: 'open script'\n");
    dir_plugin("open-target", "name: 'open target'\n");
    write_file(root / "open-target" / "real.tezli", "name: 'open target'\n");
    fs::remove(root / "open-target" / "main.tezli");
    fs::create_symlink("real.tezli", root / "open-target" / "main.tezli");
    ::chmod((root / "shared").c_str(), 0777);
    ::chmod((root / "open.tezli").c_str(), 0666);
    ::chmod((root / "open-script" / "main.tezli").c_str(), 0666);
    ::chmod((root / "open-target" / "real.tezli").c_str(), 0666);
    auto err = diagnostics.from_now();
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"mine"});
    EXPECT_NE(err.text().find("[插件] 加载失败 shared: "), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("可被其他用户修改"), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("[插件] 加载失败 open: "), std::string::npos) << err.text();
    for (const char* id : {"open-script", "open-target"})
        EXPECT_NE(err.text().find(fmt::format("[插件] 加载失败 {}: {} 可被其他用户修改", id, (root / id / "main.tezli").string())),
                  std::string::npos) << err.text();

    // The plugin folder itself writable by everyone: nothing new is loaded from it.
    dir_plugin("later", "name: 'later'\n");
    ::chmod(root.c_str(), 0777);
    auto again = diagnostics.from_now();
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"mine"});
    EXPECT_NE(again.text().find("插件目录不安全"), std::string::npos) << again.text();
}

// With a file-creation mask of 002 and a group of one's own, every folder and file the player makes
// is group-writable: that loads, since the group holds nobody else.
TEST_F(Scan, GroupWriteInTheUsersOwnGroupLoads) {
    if (!is_private_group_of(::geteuid(), ::getegid()))
        GTEST_SKIP() << "this user's group is not a group of its own";
    dir_plugin("folder", "name: 'F'\n");
    file_plugin("single", "name: 'S'\n");
    ::chmod((root / "folder").c_str(), 0775);
    ::chmod((root / "folder" / "main.tezli").c_str(), 0664);
    ::chmod((root / "single.tezli").c_str(), 0664);
    ::chmod(root.c_str(), 0775);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"folder", "single"}));
}

TEST_F(Scan, GroupWriteInASharedGroupIsNotLoaded) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another group needs root";
    dir_plugin("team", "name: 'team'\n");
    dir_plugin("mine", "name: 'mine'\n");
    // A group no account database names is nobody's own group.
    ASSERT_EQ(::chown((root / "team").c_str(), ::geteuid(), 4242), 0);
    ::chmod((root / "team").c_str(), 0775);
    auto err = diagnostics.from_now();
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"mine"});
    EXPECT_NE(err.text().find("[插件] 加载失败 team: "), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("可被其他用户修改"), std::string::npos) << err.text();
}

// Every scan tells the page, before the list, what it could not load and why: the plugin centre
// shows it. A later scan that loads everything clears it.
TEST_F(Scan, WhatCannotLoadIsToldToThePageWithItsReason) {
    dir_plugin("good", "name: 'Good'\n");
    dir_plugin("open", "name: 'open'\n");
    ::chmod((root / "open").c_str(), 0777);
    file_plugin("broken", "name: 'B'\nt = CreateText('unclosed)\n");
    auto err = diagnostics.from_now();
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"good"});
    auto told = events.payloads("plugin-load-failures");
    ASSERT_EQ(told.size(), 1u);
    const Json& failures = told[0]["failures"];
    ASSERT_EQ(failures.size(), 2u) << failures.dump();
    EXPECT_EQ(failures[0]["id"], "open");
    EXPECT_EQ(failures[0]["message"], fmt::format("加载失败 open: {} 可被其他用户修改，不予加载", (root / "open").string()));
    EXPECT_EQ(failures[1]["id"], "broken");
    EXPECT_TRUE(failures[1]["message"].get<std::string>().starts_with("加载失败 broken: Tezli 解析失败: 第 2 行："))
        << failures[1];
    // The page's text is the diagnostic line without its tag.
    EXPECT_NE(err.text().find("[插件] " + failures[0]["message"].get<std::string>()), std::string::npos) << err.text();

    ::chmod((root / "open").c_str(), 0755);
    fs::remove(root / "broken.tezli");
    events.clear();
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"good", "open"}));
    told = events.payloads("plugin-load-failures");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (Json{{"failures", Json::array()}}));

    // A refused plugin folder is one failure without an id.
    ::chmod(root.c_str(), 0777);
    events.clear();
    (void)ok("plugin_list");
    told = events.payloads("plugin-load-failures");
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0]["failures"].size(), 1u);
    EXPECT_EQ(told[0]["failures"][0]["id"], "");
    EXPECT_TRUE(told[0]["failures"][0]["message"].get<std::string>().starts_with("插件目录不安全，不加载任何插件: "));
}

TEST_F(Scan, AFolderOwnedBySomeoneElseIsNotLoaded) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    dir_plugin("theirs", "name: 'theirs'\n");
    ASSERT_EQ(::chown((root / "theirs").c_str(), 4242, 4242), 0);
    auto err = diagnostics.from_now();
    EXPECT_TRUE(listed_ids().empty());
    EXPECT_NE(err.text().find("属于其他用户"), std::string::npos) << err.text();
}

TEST_F(Scan, AMissingPluginFolderIsCreatedPrivate) {
    fs::remove_all(root);
    EXPECT_TRUE(listed_ids().empty());
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Scan, ARegisteredPluginIsNeverLoadedAgain) {
    dir_plugin("p", "name: 'first'\n");
    EXPECT_EQ(ok("plugin_list")[0]["name"], "first");
    write_file(root / "p" / "main.tezli", "name: 'edited'\n");
    EXPECT_EQ(ok("plugin_list")[0]["name"], "first");
}

// Two scans at once load a new plugin once: each registration starts two tasks (two first ticks
// pending on the test's timers), so a second registration of one id would show as four.
TEST_F(Scan, ConcurrentScansNeverDoubleAPluginsTasks) {
    for (int i = 0; i < 8; ++i) dir_plugin("p" + std::to_string(i), "name: 'n'\n");
    std::vector<std::thread> scans;
    for (int i = 0; i < 6; ++i) scans.emplace_back([this] { (void)call("plugin_list"); });
    for (auto& t : scans) t.join();
    EXPECT_EQ(ok("plugin_list").size(), 8u);
    EXPECT_EQ(timers->delays().size(), 16u);
}

}  // namespace
}  // namespace orvel::plugins::testing
