// The path guard and the file tools in a temporary game folder holding the links a model might use to
// climb out of it.
#include <filesystem>

#include <gtest/gtest.h>

#include "assistant/file_tools.h"
#include "assistant/path_guard.h"
#include "support/case_name.h"
#include "support/temp_home.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using assistant::resolve_game_path;

class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        game = fs::canonical(root.path()) / "game";
        outside = fs::canonical(root.path()) / "outside";
        write_file(game / "logs/latest.log", "log line");
        write_file(outside / "secret.txt", "secret");
        fs::create_directories(root.path() / "game2");  // a sibling whose name starts with the folder's
        fs::create_symlink(outside, game / "out");               // a folder link out
        fs::create_symlink(outside / "secret.txt", game / "leak.txt");  // a file link out
        fs::create_symlink(outside / "new.txt", game / "dangling");      // a link out to nothing yet
        fs::create_symlink("logs/latest.log", game / "inside.log");     // a link that stays inside
        fs::create_directory_symlink(game, game / "self");          // a link to the folder itself
        fs::create_symlink("loop2", game / "loop1");
        fs::create_symlink("loop1", game / "loop2");
    }
    TempDir root;
    fs::path game, outside;
};

struct Refused {
    const char* name;
    std::string rel;
    std::string message;  // "{game}" stands for the game folder
};

class GuardRefuses : public GameFolder, public ::testing::WithParamInterface<Refused> {};

TEST_P(GuardRefuses, WithItsMessage) {
    auto resolved = resolve_game_path(game, GetParam().rel);
    ASSERT_FALSE(resolved) << resolved->target;
    std::string expected = GetParam().message;
    if (auto at = expected.find("{game}"); at != std::string::npos) expected.replace(at, 6, game.string());
    EXPECT_EQ(resolved.error().message, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardRefuses,
    ::testing::Values(Refused{"dot dot after a folder", "logs/..", "非法路径: logs/.."},
                      Refused{"absolute outside", "/etc", "路径越界，已拒绝: /etc"},
                      Refused{"root", "/", "非法路径: /"},
                      Refused{"climbing out", "../x", "路径越界，已拒绝: ../x"},
                      Refused{"a sibling with the same prefix", "../game2/x", "路径越界，已拒绝: ../game2/x"},
                      Refused{"the folder itself", "", "路径越界，已拒绝: "},
                      Refused{"dot", ".", "路径越界，已拒绝: ."},
                      Refused{"missing parent", "nope/file.txt", "目录不存在: {game}/nope"},
                      Refused{"through a folder link out", "out/secret.txt", "路径越界，已拒绝: out/secret.txt"},
                      Refused{"a file link out", "leak.txt", "路径越界，已拒绝: leak.txt"},
                      Refused{"a dangling link out", "dangling", "路径越界，已拒绝: dangling"},
                      Refused{"a folder link out itself", "out", "路径越界，已拒绝: out"},
                      Refused{"a link to the folder itself", "self", "路径越界，已拒绝: self"},
                      Refused{"a loop of links", "loop1", "非法路径: loop1"},
                      Refused{"a NUL byte", std::string("logs\0/../../outside/secret.txt", 31),
                              "非法路径: " + std::string("logs\0/../../outside/secret.txt", 31)}),
    [](const auto& info) { return sanitize(info.param.name); });

TEST_F(GameFolder, PathsInsideResolveAndLinksInsideAreFollowed) {
    auto log = resolve_game_path(game, "logs/./latest.log");
    ASSERT_TRUE(log) << log.error().message;
    EXPECT_EQ(log->target, game / "logs/latest.log");
    auto fresh = resolve_game_path(game, "logs/new.txt");  // need not exist
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(fresh->target, game / "logs/new.txt");
    auto linked = resolve_game_path(game, "inside.log");
    ASSERT_TRUE(linked) << linked.error().message;
    EXPECT_EQ(linked->entry, game / "inside.log");
    EXPECT_EQ(linked->target, game / "logs/latest.log");
    auto absolute = resolve_game_path(game, (game / "logs/latest.log").string());
    ASSERT_TRUE(absolute) << absolute.error().message;
}

TEST_F(GameFolder, AnEmptyOrRelativeGameFolderRefusesEveryPath) {
    for (const fs::path& configured : {fs::path(), fs::path("relative/.minecraft")}) {
        const fs::path used = assistant::tool_game_dir(configured);
        EXPECT_TRUE(used.empty());
        for (const char* rel : {"logs/latest.log", ""}) {
            auto resolved = resolve_game_path(used, rel);
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error().message, std::string("游戏目录无效（为空或不是绝对路径），已拒绝: ") + rel);
        }
        auto listed = assistant::exec_list_dir(used, Json::object());
        ASSERT_FALSE(listed) << *listed;
    }
}

TEST_F(GameFolder, TheSettingsFileIsRefusedByAnyNameOfIt) {
    const fs::path config = game / "orvel_config.json";
    // While it does not exist, its place is refused.
    EXPECT_TRUE(assistant::is_settings_file(game / "orvel_config.json", config));
    write_file(config, R"({"ai_api_key": "sk-old"})");
    fs::create_hard_link(config, game / "hard.json");
    fs::create_symlink("orvel_config.json", game / "cfg-link");
    for (const char* rel : {"orvel_config.json", "hard.json", "cfg-link", "logs/../orvel_config.json"}) {
        auto read = assistant::exec_read_file(game, config, {{"path", rel}});
        ASSERT_FALSE(read) << rel << ": " << *read;
        EXPECT_EQ(read.error().message, std::string("路径越界，已拒绝: ") + rel);
    }
}

TEST_F(GameFolder, ListDir) {
    struct Case {
        const char* name;
        Json arguments;
        std::string expected;
    };
    fs::create_directories(game / "empty");
    fs::create_directories(game / "mixed/mods");
    write_file(game / "mixed/latest.log", "x");
    fs::create_symlink("mods", game / "mixed/link");
    for (const auto& c : std::vector<Case>{
             {"an empty folder", {{"path", "empty"}}, "(空目录)\n"},
             {"a file is not a folder", {{"path", "logs/latest.log"}}, "不是目录: logs/latest.log"},
             {"a link to a folder inside lists it", {{"path", "mixed/link"}}, "(空目录)\n"},
         }) {
        auto listed = assistant::exec_list_dir(game, c.arguments);
        EXPECT_EQ(listed ? *listed : listed.error().message, c.expected) << c.name;
    }
    auto mixed = assistant::exec_list_dir(game, {{"path", "mixed"}});
    ASSERT_TRUE(mixed);
    // A folder: DIR and two spaces; a file or a link (even to a folder): FILE and one.
    for (const char* line : {"DIR  mods\n", "FILE latest.log\n", "FILE link\n"})
        EXPECT_NE(mixed->find(line), std::string::npos) << *mixed;
    // Missing, not a text or empty: the game folder itself.
    for (const Json& arguments : {Json::object(), Json{{"path", 3}}, Json{{"path", ""}}, Json()}) {
        auto root_listing = assistant::exec_list_dir(game, arguments);
        ASSERT_TRUE(root_listing) << root_listing.error().message;
        EXPECT_NE(root_listing->find("DIR  logs\n"), std::string::npos);
    }
}

TEST_F(GameFolder, ListDirStopsAfterTwoHundredEntries) {
    for (int n : {200, 201, 250}) {
        const fs::path folder = game / ("many" + std::to_string(n));
        for (int i = 0; i < n; ++i) write_file(folder / ("f" + std::to_string(i)), "");
        auto listed = assistant::exec_list_dir(game, {{"path", folder.filename().string()}});
        ASSERT_TRUE(listed);
        EXPECT_EQ(std::count(listed->begin(), listed->end(), '\n'), n == 200 ? 200 : 201) << n;
        EXPECT_EQ(listed->ends_with("…(条目过多，已截断)\n"), n > 200) << n;
    }
}

TEST_F(GameFolder, ReadFile) {
    write_file(game / "zh.txt", "红石粉与中继器");
    write_file(game / "bin.dat", std::string("ab\0cd", 5));
    write_file(game / "bad.txt", "a\xFF" "b");
    struct Case {
        const char* name;
        Json arguments;
        std::string expected;
    };
    const fs::path config = game / "orvel_config.json";
    for (const auto& c : std::vector<Case>{
             {"five characters, not bytes", {{"path", "zh.txt"}, {"max_chars", 5}}, "红石粉与中"},
             {"negative limit: the default", {{"path", "zh.txt"}, {"max_chars", -1}}, "红石粉与中继器"},
             {"fraction: the default", {{"path", "zh.txt"}, {"max_chars", 2.5}}, "红石粉与中继器"},
             {"text: the default", {{"path", "zh.txt"}, {"max_chars", "10"}}, "红石粉与中继器"},
             {"zero", {{"path", "zh.txt"}, {"max_chars", 0}}, ""},
             {"a NUL byte", {{"path", "bin.dat"}}, "(二进制文件，跳过读取)"},
             {"bad bytes", {{"path", "bad.txt"}}, "a\xEF\xBF\xBD" "b"},
             {"a link inside", {{"path", "inside.log"}}, "log line"},
             {"a folder", {{"path", "logs"}}, "文件不存在: logs"},
             {"missing", {{"path", "logs/none.log"}}, "文件不存在: logs/none.log"},
             {"empty path", {{"path", ""}}, "路径越界，已拒绝: "},
             {"a link out", {{"path", "leak.txt"}}, "路径越界，已拒绝: leak.txt"},
         }) {
        auto read = assistant::exec_read_file(game, config, c.arguments);
        EXPECT_EQ(read ? *read : read.error().message, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orvel::testing
