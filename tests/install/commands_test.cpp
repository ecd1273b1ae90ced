// The page's installation commands through the dispatcher, as the bridge calls them.
#include <fstream>

#include <gtest/gtest.h>

#include "install/commands.h"
#include "install/install_fixture.h"
#include "core/command_table.h"

namespace orvel::testing {
namespace {

class NoOpener : public Opener {
public:
    Result<void> open(const std::string&) override { return fail("no opener in tests"); }
};

class InstallCommands : public InstallFixture {
protected:
    NoOpener opener;
    CommandTable table;
    CommandContext context{state, events, opener, endpoints, timings};
    void SetUp() override { install::register_install_commands(table, log, java); }
    Result<Json> call(const std::string& name, const Json& args = Json::object()) {
        return dispatch(table, name, args, context);
    }
};

TEST_F(InstallCommands, InstallListRenameDelete) {
    game.add_version(VersionSpec::typical("1.20.1"));
    auto versions = call("get_versions");
    ASSERT_TRUE(versions) << versions.error().message;
    EXPECT_EQ((*versions)[0]["id"], "1.20.1");

    Json config = {{"version", "1.20.1"}, {"displayName", "x"}, {"loader", "none"}, {"loaderVersion", ""},
                   {"installFabricApi", false}, {"unknownKey", 1}};
    auto installed = call("download_game", {{"config", config}});
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_TRUE(installed->is_null());
    EXPECT_EQ(*call("get_local_versions"), (Json::array({{{"name", "1.20.1"}, {"loader", "vanilla"}}})));

    EXPECT_TRUE(call("rename_version", {{"oldName", "1.20.1"}, {"newName", "mine"}})->is_null());
    EXPECT_EQ((*call("get_local_versions"))[0]["name"], "mine");
    EXPECT_TRUE(call("delete_version", {{"name", "mine"}})->is_null());
    EXPECT_TRUE(call("get_local_versions")->empty());
    EXPECT_EQ(call("delete_version", {{"name", "mine"}}).error().message, "版本 mine 不存在");
}

// A new version may take no name that an entry of versions/ holds, listed or not: a plain version
// that another one inherits from, a folder without a document, a stray file, a link.
TEST_F(InstallCommands, TakenVersionNamesAreEveryEntryOfTheVersionsFolder) {
    EXPECT_EQ(*call("get_taken_version_names"), Json::array());
    const std::filesystem::path versions = state.game_dir() / "versions";
    std::filesystem::create_directories(versions / "1.20.1");
    std::filesystem::create_directories(versions / "fab");
    std::filesystem::create_directories(versions / "no document");
    std::ofstream(versions / "1.20.1" / "1.20.1.json") << R"({"id":"1.20.1","type":"release"})";
    std::ofstream(versions / "fab" / "fab.json")
        << R"({"id":"fab","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient"})";
    std::ofstream(versions / "stray.txt") << "x";
    std::filesystem::create_symlink(versions / "fab", versions / "Pack..2");

    auto listed = call("get_local_versions");
    ASSERT_TRUE(listed) << listed.error().message;
    for (const auto& version : *listed) {
        EXPECT_NE(version["name"], "1.20.1");
        EXPECT_NE(version["name"], "no document");
    }
    EXPECT_EQ(*call("get_taken_version_names"), (Json::array({"1.20.1", "Pack..2", "fab", "no document", "stray.txt"})));
}

TEST_F(InstallCommands, TheConfigAlsoComesAsAnArrayAndAnIllTypedOneIsRefusedBeforeAnyEvent) {
    game.add_version(VersionSpec::typical("1.20.1"));
    EXPECT_TRUE(call("download_game", {{"config", Json::array({"1.20.1", "x", "none", "", false})}}));
    events.clear();
    auto refused = call("download_game", {{"config", {{"version", "1.20.1"}, {"displayName", "x"}, {"loader", "none"},
                                                      {"loaderVersion", ""}, {"installFabricApi", "no"}}}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("installFabricApi"), std::string::npos) << refused.error().message;
    EXPECT_TRUE(events.events().empty());
}

TEST_F(InstallCommands, CancelDownloadSetsTheSharedFlag) {
    EXPECT_TRUE(call("cancel_download")->is_null());
    EXPECT_TRUE(state.cancel_flag().load());
}

TEST_F(InstallCommands, DownloadFileAnswersTheSavePath) {
    game.official.serve("/f/a.bin", std::string(1000, 'z'));
    const std::string path = (home.path() / "d" / "a.bin").string();
    EXPECT_EQ(*call("download_file", {{"url", game.official.url("/f/a.bin")}, {"savePath", path}}), Json(path));
    EXPECT_EQ(read_file(path), std::string(1000, 'z'));
}

}  // namespace
}  // namespace orvel::testing
