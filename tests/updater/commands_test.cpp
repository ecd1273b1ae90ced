// The three commands through the dispatcher, as the page calls them.
#include <gtest/gtest.h>

#include "core/core_fixture.h"
#include "support/fake_http_server.h"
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
        updater::register_updater_commands(table, diagnostics);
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

// The launcher makes the check in a child process of its own; the page gets the same record.
TEST_F(UpdaterCommands, TheCheckThroughAChildProcessAnswersTheSameRecord) {
    FakeHttpServer server;
    server.serve_json("/svc/api.php?action=version", {{"version", {{"latest", "v1.0 beta 4"}}}});
    Endpoints endpoints = offline_endpoints();
    endpoints.update.service = server.url("/svc/");
    CommandContext in_process{*state, events, opener, endpoints, timings, &shell};
    CommandContext through_child = in_process;
    through_child.request_process_program = ORVEL_REQUEST_CHILD;

    auto here = dispatch(table, "check_for_updates", Json::object(), in_process);
    auto child = dispatch(table, "check_for_updates", Json::object(), through_child);
    ASSERT_TRUE(here) << here.error().message;
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_EQ(*child, *here);
    EXPECT_EQ((*child)["hasUpdate"], true);
    ASSERT_EQ(server.requests_to("/svc/api.php").size(), 2u);
    EXPECT_EQ(server.requests_to("/svc/api.php")[1].header("user-agent"), "Orvel-Launcher/1.0");

    through_child.request_process_program = "/bin/false";
    auto failed = dispatch(table, "check_for_updates", Json::object(), through_child);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "检查更新请求失败: 请求进程退出码 1");
}

}  // namespace
}  // namespace orvel::testing
