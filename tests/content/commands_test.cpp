// The content commands as the page calls them: their argument keys, the JSON they answer and a
// refusal passed through unchanged.
#include <gtest/gtest.h>

#include "content/commands.h"
#include "content_fixture.h"
#include "support/named_pipe.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

class ContentCommands : public ContentFixture {
protected:
    CommandTable table;
    void SetUp() override {
        ContentFixture::SetUp();
        if (!IsSkipped()) content::register_content_commands(table, log, {std::nullopt, installer_java});
    }
    Result<Json> call(const std::string& name, const Json& args) { return dispatch(table, name, args, context); }
};

TEST_F(ContentCommands, EveryContentCommandIsRegistered) {
    std::vector<std::string> names = table.registered();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"check_mod_support", "delete_mod", "inspect_modpack", "install_mod",
                                               "install_modpack", "install_resource_pack", "install_shader_pack", "list_mods",
                                               "open_mods_folder", "search_mods", "search_resource_packs",
                                               "search_shader_packs", "toggle_mod"}));
}

TEST_F(ContentCommands, TheModsFolderRoundTrip) {
    write_file(version_dir("v") / "mods" / "a.jar", "abc");
    ASSERT_TRUE(call("toggle_mod", {{"version", "v"}, {"fileName", "a.jar"}, {"enabled", false}}));
    auto listed = call("list_mods", {{"version", "v"}});
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(listed->dump(), R"([{"fileName":"a.jar.disabled","displayName":"a","enabled":false,"size":3}])");
    ASSERT_TRUE(call("delete_mod", {{"version", "v"}, {"fileName", "a.jar"}}));
    EXPECT_EQ(call("list_mods", {{"version", "v"}})->dump(), "[]");
    EXPECT_EQ(call("open_mods_folder", {{"version", "v"}}).value(), Json(nullptr));
    EXPECT_EQ(opener.opened.size(), 1u);
    auto refused = call("list_mods", {{"version", "../v"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "名称不合法: \"../v\"");
}

TEST_F(ContentCommands, SearchAndInspectAnswerTheirRecords) {
    fakes.api.serve_json("/modrinth/v2/search", Json{{"hits", Json::array({Json{{"project_id", "p"}, {"title", "T"}}})}});
    auto hits = call("search_mods", {{"query", "x"}, {"loader", ""}, {"mcVersion", ""}, {"source", "CurseForge"}, {"offset", 0}, {"limit", 30}});
    ASSERT_TRUE(hits) << hits.error().message;
    EXPECT_EQ((*hits)[0]["id"], "p") << "a source other than exactly curseforge searches Modrinth";
    auto packs = call("search_shader_packs", {{"query", ""}, {"mcVersion", ""}, {"offset", 0}, {"limit", 5}});
    ASSERT_TRUE(packs);

    const auto path = ZipBuilder().add("modrinth.index.json", R"({"name":"N","dependencies":{"minecraft":"1.20.1"}})").write(home.path() / "p.mrpack");
    auto info = call("inspect_modpack", {{"path", path.string()}});
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->dump(), R"({"format":"modrinth","name":"N","mcVersion":"1.20.1","loader":"","loaderVersion":"","fileCount":0})");
    auto missing = call("install_modpack", {{"path", (home.path() / "none.zip").string()}, {"customVersionName", ""}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "无法打开整合包文件: No such file or directory");
}

// A pack path naming a pipe (or a folder) is refused before a byte is read: a plain open of a pipe
// waits for a writer for ever, and fifteen such calls took every worker of the launcher.
TEST_F(ContentCommands, APackThatIsNotARegularFileIsRefusedAtOnce) {
    NamedPipe pipe(home.path() / "pack.mrpack");
    std::filesystem::create_directories(home.path() / "folder.zip");
    for (const std::string& path : {pipe.string(), (home.path() / "folder.zip").string()}) {
        auto inspected = pipe.answer_within(std::chrono::seconds(5), [&] { return call("inspect_modpack", {{"path", path}}); });
        ASSERT_TRUE(inspected) << "inspect_modpack held a worker on " << path;
        ASSERT_FALSE(*inspected);
        EXPECT_EQ(inspected->error().message, "无法打开整合包文件: 不是普通文件");
        auto installed = pipe.answer_within(std::chrono::seconds(5), [&] {
            return call("install_modpack", {{"path", path}, {"customVersionName", ""}});
        });
        ASSERT_TRUE(installed) << "install_modpack held a worker on " << path;
        ASSERT_FALSE(*installed);
        EXPECT_EQ(installed->error().message, "无法打开整合包文件: 不是普通文件");
    }
}

}  // namespace
}  // namespace orvel::testing
