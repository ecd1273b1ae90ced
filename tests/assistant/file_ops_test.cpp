// Approved file changes through the command, against the temporary home's game folder.
#include <filesystem>

#include <gtest/gtest.h>

#include "assistant_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class FileOps : public AssistantFixture {
protected:
    Result<Json> run(const Json& ops) { return call("ai_execute_file_ops", {{"ops", ops}}); }
    Json write(const std::string& path, const std::string& content) {
        return {{"action", "write_file"}, {"path", path}, {"content", content}};
    }
    Json remove(const std::string& path) { return {{"action", "delete_file"}, {"path", path}}; }
};

TEST_F(FileOps, EachOperationAnswersInOrderAndAMissingFileDoesNotStopTheRest) {
    auto answer = run({write("a.txt", "甲"), remove("b.txt"), write("c.txt", "丙"),
                       Json::array({"write_file", "d.txt"}), Json::array({"write_file", "e.txt", "戊"})});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (Json{{"results",
                              {{{"action", "write_file"}, {"ok", true}, {"path", "a.txt"}},
                               {{"action", "delete_file"}, {"error", "文件不存在"}, {"ok", false}, {"path", "b.txt"}},
                               {{"action", "write_file"}, {"ok", true}, {"path", "c.txt"}},
                               {{"action", "write_file"}, {"ok", true}, {"path", "d.txt"}},
                               {{"action", "write_file"}, {"ok", true}, {"path", "e.txt"}}}}}));
    EXPECT_EQ(read_file(game_dir() / "a.txt"), "甲");
    EXPECT_EQ(read_file(game_dir() / "d.txt"), "");  // no content: an empty file
    EXPECT_EQ(read_file(game_dir() / "e.txt"), "戊");
    EXPECT_EQ(*run(Json::array()), (Json{{"results", Json::array()}}));
}

TEST_F(FileOps, TheFirstRefusalStopsAndEarlierChangesStay) {
    write_file(game_dir() / "old.txt", "old");
    fs::create_directory_symlink(game_dir(), game_dir() / "self");
    struct Case {
        const char* name;
        Json op;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"outside", write("../x.txt", "x"), "路径越界，已拒绝: ../x.txt"},
             {"missing folder", write("nope/x.txt", "x"), "目录不存在: " + (game_dir() / "nope").string()},
             {"another letter case", {{"action", "Write_File"}, {"path", "x.txt"}}, "未知操作: Write_File"},
             {"a bad path before a bad action", {{"action", "chmod"}, {"path", "/etc/passwd"}}, "路径越界，已拒绝: /etc/passwd"},
             {"the settings file", write("orvel_config.json", "{}"), "路径越界，已拒绝: orvel_config.json"},
             {"deleting the settings file", remove("orvel_config.json"), "路径越界，已拒绝: orvel_config.json"},
             {"a link to the game folder itself", write("self", "x"), "路径越界，已拒绝: self"},
         }) {
        auto answer = run({write("first.txt", c.name), c.op, remove("old.txt")});
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().message, c.message) << c.name;
        EXPECT_EQ(read_file(game_dir() / "first.txt"), c.name);
        EXPECT_TRUE(fs::exists(game_dir() / "old.txt")) << c.name << ": the operation after the refusal ran";
    }
    EXPECT_FALSE(fs::exists(game_dir() / "nope"));
    EXPECT_FALSE(fs::exists(game_dir().parent_path() / "x.txt"));
    EXPECT_NE(read_file(config_file()), "{}");
    // Nothing was staged beside the game folder for the write through the link to it.
    for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".orvel-tmp-"), std::string::npos) << entry.path();
}

TEST_F(FileOps, DeletingRemovesFilesAndLinksButNeverFolders) {
    fs::create_directories(game_dir() / "mods");
    write_file(game_dir() / "mods/broken.jar", "jar");
    write_file(game_dir() / "kept.txt", "kept");
    fs::create_symlink("kept.txt", game_dir() / "link.txt");
    auto answer = run({remove("mods"), remove("mods/broken.jar"), remove("link.txt")});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["results"][0], (Json{{"action", "delete_file"}, {"error", "文件不存在"}, {"ok", false}, {"path", "mods"}}));
    EXPECT_TRUE(fs::is_directory(game_dir() / "mods"));
    EXPECT_FALSE(fs::exists(game_dir() / "mods/broken.jar"));
    EXPECT_FALSE(fs::is_symlink(game_dir() / "link.txt"));
    EXPECT_EQ(read_file(game_dir() / "kept.txt"), "kept");
}

TEST_F(FileOps, WritingThroughALinkOutIsRefused) {
    TempDir elsewhere;
    fs::create_symlink(elsewhere.path() / "planted.txt", game_dir() / "planted.txt");
    auto answer = run(Json::array({write("planted.txt", "x")}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "路径越界，已拒绝: planted.txt");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "planted.txt"));
}

TEST_F(FileOps, OperationsThatDoNotDecodeRejectTheCallBeforeAnyRuns) {
    for (const Json& ops : {Json::array({write("a.txt", "x"), {{"path", "b.txt"}}}),
                            Json::array({write("a.txt", "x"), Json::array({"write_file"})}),
                            Json::array({write("a.txt", "x"), {{"action", "write_file"}, {"path", 3}}}),
                            Json("not a list")}) {
        auto answer = run(ops);
        ASSERT_FALSE(answer) << ops.dump();
        EXPECT_TRUE(answer.error().message.starts_with("命令 ai_execute_file_ops 的参数 `ops` 无效")) << answer.error().message;
        EXPECT_FALSE(fs::exists(game_dir() / "a.txt"));
    }
    EXPECT_EQ(call("ai_execute_file_ops", Json::object()).error().message, "命令 ai_execute_file_ops 缺少必需的参数 `ops`");
}

TEST_F(FileOps, AnEmptyGameFolderSettingRefusesEveryOperation) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.game_dir = ""; }));
    auto answer = run(Json::array({write("a.txt", "x")}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "游戏目录无效（为空或不是绝对路径），已拒绝: a.txt");
}

}  // namespace
}  // namespace orvel::testing
