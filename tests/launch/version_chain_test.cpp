// What a launched version's documents may hold, checked before anything of them is used: the chain
// of versions it stands on (a parent not installed, a parent that is no version name, a chain that
// never ends), a document nested past any real one, a library placed outside the libraries folder
// and a main class that Java would read as an option. Each refusal names what is wrong.
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "launch/launch_version.h"
#include "version/chain.h"
#include "launch_fixture.h"

namespace orvel::launch {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class Documents : public testing::LaunchFixture {
protected:
    Result<LaunchVersionInfo> load(const std::string& name) {
        testing::DiagnosticsBuffer log;
        return load_launch_version(game_dir(), name, log);
    }
    // A chain of `count` versions v0 -> v1 -> ... each standing on the next, the last on none.
    void write_chain(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            Json document = {{"id", fmt::format("v{}", i)}};
            if (i + 1 < count) document["inheritsFrom"] = fmt::format("v{}", i + 1);
            write_version(fmt::format("v{}", i), document);
        }
    }
};

TEST_F(Documents, AChainThatBreaksOffIsNamed) {
    write_version("1.21.1", {{"id", "1.21.1"}, {"mainClass", "net.minecraft.client.main.Main"}});
    write_file(game_dir() / "outside" / "outside.json", R"({"mainClass": "evil.Main"})");
    struct Case {
        const char* name;
        Json document;
        std::string message;  // empty: it loads
    };
    const Case cases[] = {
        {"fabric", {{"inheritsFrom", "1.21.1"}}, ""},
        {"orphan", {{"inheritsFrom", "1.20.1"}}, "版本 orphan 需要的版本 1.20.1 未安装，请先安装它后重试"},
        {"climbing", {{"inheritsFrom", "../outside"}}, "版本 climbing 需要的 ../outside 不是有效的版本名称，请重新安装该版本"},
        {"absolute", {{"inheritsFrom", (game_dir() / "outside").string()}},
         fmt::format("版本 absolute 需要的 {} 不是有效的版本名称，请重新安装该版本", (game_dir() / "outside").string())},
        {"backslash", {{"inheritsFrom", "..\\outside"}}, "版本 backslash 需要的 ..\\outside 不是有效的版本名称，请重新安装该版本"},
        {"empty", {{"inheritsFrom", ""}}, "版本 empty 需要的  不是有效的版本名称，请重新安装该版本"},
        // The one that names the missing parent is named, not the one launched.
        {"on-orphan", {{"inheritsFrom", "orphan"}}, "版本 orphan 需要的版本 1.20.1 未安装，请先安装它后重试"},
        {"loop-a", {{"inheritsFrom", "loop-b"}}, "版本 loop-a 的 inheritsFrom 链超过 16 层，无法启动，请重新安装该版本"},
        {"loop-b", {{"inheritsFrom", "loop-a"}}, "版本 loop-b 的 inheritsFrom 链超过 16 层，无法启动，请重新安装该版本"},
        {"self", {{"inheritsFrom", "self"}}, "版本 self 的 inheritsFrom 链超过 16 层，无法启动，请重新安装该版本"},
    };
    for (const Case& c : cases) write_version(c.name, c.document);
    for (const Case& c : cases) {
        auto info = load(c.name);
        if (c.message.empty()) {
            EXPECT_TRUE(info) << c.name << ": " << info.error().message;
            continue;
        }
        ASSERT_FALSE(info) << c.name;
        EXPECT_EQ(info.error().message, c.message) << c.name;
    }
    // The chain as far as it goes still tells which game version it stands on.
    EXPECT_EQ(version::read_version_chain(game_dir(), "orphan")->game_version, "1.20.1");
    EXPECT_EQ(version::read_version_chain(game_dir(), "orphan")->fault->missing_parent, std::optional<std::string>("1.20.1"));
    EXPECT_EQ(version::read_version_chain(game_dir(), "climbing")->fault->missing_parent, std::nullopt);
}

TEST_F(Documents, AChainIsReadUpToItsBound) {
    write_chain(version::DEEPEST_CHAIN);
    auto whole = load("v0");
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->parents.size(), version::DEEPEST_CHAIN - 1);
    write_chain(version::DEEPEST_CHAIN + 1);
    EXPECT_EQ(load("v0").error().message, "版本 v0 的 inheritsFrom 链超过 16 层，无法启动，请重新安装该版本");
    EXPECT_TRUE(load("v1"));
}

// A document nested far deeper than any real one, the version's own or a parent's, made here as
// text: refused naming its file, never read into a tree.
TEST_F(Documents, ADocumentNestedPastTheLimitIsRefusedNamingItsFile) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string refusal = fmt::format("JSON 嵌套超过 {} 层", JSON_DEPTH_LIMIT);
    write_file(version_dir("deep") / "deep.json", "{\"id\": \"deep\", \"arguments\": {\"game\": " + deep + "}}");
    EXPECT_EQ(load("deep").error().message, fmt::format("解析版本 json {} 失败: {}", (version_dir("deep") / "deep.json").string(), refusal));
    write_file(version_dir("base") / "base.json", "{\"libraries\": [{\"name\": \"a:b:1\", \"rules\": " + deep + "}]}");
    write_version("child", {{"inheritsFrom", "base"}});
    EXPECT_EQ(load("child").error().message, fmt::format("解析版本 json {} 失败: {}", (version_dir("base") / "base.json").string(), refusal));
    write_file(version_dir("broken") / "broken.json", "{ not json");
    auto broken = load("broken");
    EXPECT_EQ(broken.error().message.rfind(fmt::format("解析版本 json {} 失败: ", (version_dir("broken") / "broken.json").string()), 0), 0u)
        << broken.error().message;
}

// Every library place and natives archive of the documents, whatever system its rules name, lies
// below the libraries folder, or the launch is refused naming the library: never a class path
// without it.
TEST_F(Documents, ALibraryPlacedOutsideTheLibrariesRefusesTheLaunch) {
    struct Case {
        Json library;
        std::string named, path;
    };
    const auto at = [](const std::string& path) { return Json{{"name", "x:y:1"}, {"downloads", {{"artifact", {{"path", path}}}}}}; };
    const Case cases[] = {
        {at("../../outside.jar"), "x:y:1", "../../outside.jar"},
        {at("/etc/passwd"), "x:y:1", "/etc/passwd"},
        {at("a\\..\\..\\outside.jar"), "x:y:1", "a\\..\\..\\outside.jar"},
        {at("a/../../outside.jar"), "x:y:1", "a/../../outside.jar"},
        {{{"name", "a:b:../../../x"}}, "a:b:../../../x", "a/b/../../../x/b-../../../x.jar"},
        {{{"downloads", {{"artifact", {{"path", "../nameless.jar"}}}}}}, "../nameless.jar", "../nameless.jar"},
        {{{"name", "w:only:1"}, {"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}},
          {"downloads", {{"artifact", {{"path", "../w.jar"}}}}}},
         "w:only:1", "../w.jar"},
        {{{"name", "n:natives:1"}, {"natives", {{"linux", "natives-linux"}}},
          {"downloads", {{"classifiers", {{"natives-linux", {{"path", "../../n.jar"}}}}}}}},
         "n:natives:1", "../../n.jar"},
    };
    for (const Case& c : cases) {
        write_version("hostile", {{"id", "hostile"}, {"libraries", Json::array({c.library})}});
        auto info = load("hostile");
        ASSERT_FALSE(info) << c.library.dump();
        EXPECT_EQ(info.error().message, fmt::format("版本 hostile 的依赖库 {} 的路径 {} 不在 libraries 文件夹内，无法启动，请重新安装该版本", c.named, c.path));
    }
    // A parent's library is checked as the version's own.
    write_version("base", {{"libraries", Json::array({at("../../outside.jar")})}});
    write_version("child", {{"inheritsFrom", "base"}});
    EXPECT_EQ(load("child").error().message, "版本 child 的依赖库 x:y:1 的路径 ../../outside.jar 不在 libraries 文件夹内，无法启动，请重新安装该版本");
    write_version("fine", {{"libraries", Json::array({at("a/b/1/b-1.jar"), {{"name", "a:b:1"}}, {{"url", "nothing"}}})}});
    EXPECT_TRUE(load("fine"));
}

// The main class is handed to Java as a class: one that Java would read as an option or as more
// than one argument is refused, by the version's own document or a parent's.
TEST_F(Documents, AMainClassMustBeAJavaClassName) {
    struct Case {
        const char* main_class;
        bool taken;
    };
    for (const Case& c : {Case{"net.minecraft.client.main.Main", true}, Case{"cpw.mods.bootstraplauncher.BootstrapLauncher", true},
                          Case{"a.B$Inner", true}, Case{"_x.Main1", true}, Case{"-javaagent:evil.jar", false}, Case{"-jar", false},
                          Case{"a.Main -jar x.jar", false}, Case{"a..Main", false}, Case{"1a.Main", false}, Case{"", false},
                          Case{"a.Main\n", false}}) {
        write_version("own", {{"mainClass", c.main_class}});
        write_version("base", {{"mainClass", c.main_class}});
        write_version("child", {{"inheritsFrom", "base"}});
        for (const char* name : {"own", "child"}) {
            auto info = load(name);
            if (c.taken) {
                EXPECT_TRUE(info) << name << " " << c.main_class << ": " << info.error().message;
                continue;
            }
            ASSERT_FALSE(info) << name << " " << c.main_class;
            EXPECT_EQ(info.error().message, fmt::format("版本 {} 的 mainClass {} 不是 Java 类名，无法启动，请重新安装该版本", name, c.main_class));
        }
    }
}

}  // namespace
}  // namespace orvel::launch
