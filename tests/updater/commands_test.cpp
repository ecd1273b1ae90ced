// The three commands through the dispatcher, as the page calls them.
#include <gtest/gtest.h>

#include "main/core_fixture.h"
#include "updater/commands.h"

namespace orvel::testing {
namespace {

class RecordingShell : public ShellServices {
public:
    void quit() override { ++quits; }
    std::atomic<int> quits{0};
};

class UpdaterCommands : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        updater::register_updater_commands(table);
        context->shell = &shell;
    }
    RecordingShell shell;
};

TEST_F(UpdaterCommands, ApplyingWhatWasNeverPreparedStartsNothingAndKeepsRunning) {
    auto answer = call("self_update_apply", {{"version", "v1.0 beta 4"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "没有找到待安装的更新，请重新下载");
    EXPECT_EQ(shell.quits, 0);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "updates" / "apply.sh"));
}

// The test binary runs from the build tree, which is no installation: nothing is touched.
TEST_F(UpdaterCommands, PreparingFromABuildTreeIsRefusedFirst) {
    auto answer = call("self_update_prepare", {{"url", "https://example.com/p.zip"}, {"sha256", nullptr}, {"version", "v2"}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message == "当前是开发模式运行，不执行自动更新" ||
                answer.error().message.rfind("当前不是标准安装形态", 0) == 0)
        << answer.error().message;
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "updates"));
}

TEST_F(UpdaterCommands, ArgumentsAreDecodedBeforeAnythingRuns) {
    EXPECT_FALSE(call("self_update_prepare", {{"url", "https://example.com/p.zip"}, {"version", 2}}));
    EXPECT_FALSE(call("self_update_apply", Json::object()));
}

TEST_F(UpdaterCommands, ACheckThatCannotReachTheServiceFails) {
    auto answer = call("check_for_updates");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message.rfind("检查更新请求失败: ", 0), 0u) << answer.error().message;
}

}  // namespace
}  // namespace orvel::testing
