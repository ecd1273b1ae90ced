// The whole road in a temporary install folder, with the real helper script: check, prepare, apply,
// the installed folder replaced and started again; and the roads where the copy or the wait go wrong.
#include <gtest/gtest.h>

#include "platform/digest.h"
#include "platform/process.h"
#include "updater/helper.h"
#include "updater/prepare.h"
#include "updater/update_check.h"
#include "updater_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace updater;

// The id of a process that has already ended: the helper finds no launcher to wait for.
int ended_pid() {
    auto child = process::spawn({"/bin/true"});
    EXPECT_TRUE(child);
    const int pid = (*child)->pid();
    (void)(*child)->wait();
    return pid;
}

std::vector<std::string> log_texts(const fs::path& log) {
    // Each line is "YYYY-MM-DD HH:MM:SS text"; the time stamp is dropped here.
    std::vector<std::string> out;
    std::string text = read_file(log);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        out.push_back(line.size() > 20 && line[4] == '-' && line[13] == ':' ? line.substr(20) : line);
    }
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class Helper : public PackageHostFixture {
protected:
    void SetUp() override {
        PackageHostFixture::SetUp();
        server.serve_json("/svc/api.php?action=version",
                          {{"version",
                            {{"latest", "v1.0 beta 4"},
                             {"update",
                              {{"linux-x86_64",
                                {{"url", server.url("/pkg/update.zip")}, {"sha256", digest::sha256_hex(zip_bytes)},
                                 {"size", zip_bytes.size()}}}}}}}});
    }
    Json check() {
        auto result = check_for_updates(site, endpoints, timings.update);
        EXPECT_TRUE(result) << result.error().message;
        return result ? *result : Json();
    }
    Json prepare_from(const Json& checked) {
        const Json& package = checked["updatePackage"];
        auto prepared = prepare_update(
            site, PrepareRequest{package["url"], package["sha256"].get<std::string>(), checked["latest"]}, events, log,
            timings, endpoints);
        EXPECT_TRUE(prepared) << prepared.error().message;
        return prepared ? *prepared : Json();
    }
    // Starts the helper for `version` and waits until it has finished.
    void apply(const std::string& version, int launcher_pid) {
        auto helper = start_apply(site, version, launcher_pid, timings.update);
        ASSERT_TRUE(helper) << helper.error().message;
        auto status = (*helper)->wait();
        ASSERT_TRUE(status);
        exit_status = *status;
    }
    std::string started() const {
        std::error_code ec;
        return fs::exists(install / "started", ec) ? read_file(install / "started") : std::string();
    }

    int exit_status = -1;
};

TEST_F(Helper, CheckPrepareApplyReplacesTheFolderAndStartsTheNewLauncher) {
    const Json checked = check();
    ASSERT_EQ(checked["hasUpdate"], true);
    ASSERT_EQ(checked["capability"]["supported"], true);
    const Json prepared = prepare_from(checked);
    ASSERT_EQ(prepared["version"], "v1.0 beta 4");
    const fs::path staged = prepared["staged"].get<std::string>();
    // A link inside the staged folder travels as a link.
    fs::create_symlink("share/readme.txt", staged / "readme-link");

    apply("v1.0 beta 4", ended_pid());
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());

    EXPECT_EQ(read_file(install / "VERSION"), "new");
    EXPECT_EQ(read_file(install / "share/readme.txt"), "read me");
    EXPECT_TRUE(fs::is_symlink(install / "readme-link"));
    EXPECT_EQ(fs::read_symlink(install / "readme-link"), "share/readme.txt");
    EXPECT_NE(fs::status(install / EXECUTABLE_NAME).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.bak"));
    EXPECT_FALSE(fs::exists(site.updates_root() / "v1.0 beta 4"));
    EXPECT_TRUE(fs::exists(site.helper_script_path()));

    const auto lines = log_texts(site.helper_log_path());
    ASSERT_GE(lines.size(), 7u) << read_file(site.helper_log_path());
    EXPECT_EQ(lines[0].rfind("helper start pid=", 0), 0u);
    EXPECT_EQ(lines[1], "  target=" + install.string());
    EXPECT_EQ(lines[2], "  staged=" + staged.string());
    EXPECT_EQ(lines[3], "main process exited (waited 0 ticks)");
    EXPECT_EQ(lines[4], "OK: replaced");
    EXPECT_TRUE(contains(lines, "launched"));
    EXPECT_EQ(lines.back(), "helper done");

    // The next check finds no failure to report.
    EXPECT_TRUE(check()["lastApplyError"].is_null());
}

TEST_F(Helper, AFailedCopyPutsTheOldLauncherBackAndStartsIt) {
    const Json prepared = prepare_from(check());
    ASSERT_TRUE(prepared.is_object());
    // The plan checks pass; then, before the helper copies, the staged folder vanishes.
    auto plan = ApplyPlan::load_for(site, "v1.0 beta 4");
    ASSERT_TRUE(plan) << plan.error().message;
    fs::remove_all(plan->staged);
    auto helper = spawn_helper(site, *plan, ended_pid(), timings.update);
    ASSERT_TRUE(helper) << helper.error().message;
    ASSERT_EQ((*helper)->wait(), 0);

    EXPECT_TRUE(eventually([&] { return started() == "old"; })) << read_file(site.helper_log_path());
    EXPECT_EQ(read_file(install / "VERSION"), "old");
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.bak"));
    const auto lines = log_texts(site.helper_log_path());
    EXPECT_TRUE(contains(lines, "FAIL: 写入新版本失败，已回滚")) << read_file(site.helper_log_path());
    EXPECT_FALSE(contains(lines, "OK: replaced"));
    EXPECT_TRUE(contains(lines, "launched"));

    // The failure is handed to the page once, by the next check.
    const Json next = check();
    ASSERT_TRUE(next["lastApplyError"].is_string());
    EXPECT_NE(next["lastApplyError"].get<std::string>().find("FAIL: 写入新版本失败，已回滚"), std::string::npos);
    EXPECT_TRUE(check()["lastApplyError"].is_null());
}

TEST_F(Helper, ABackupThatCannotBeTakenLeavesTheOldLauncherAndStartsNothing) {
    prepare_from(check());
    auto plan = ApplyPlan::load_for(site, "v1.0 beta 4");
    ASSERT_TRUE(plan);
    fs::remove_all(install);  // the installation vanished between the check and the swap
    auto helper = spawn_helper(site, *plan, ended_pid(), timings.update);
    ASSERT_TRUE(helper);
    EXPECT_EQ((*helper)->wait(), 10);
    EXPECT_TRUE(contains(log_texts(site.helper_log_path()), "FAIL: 无法备份旧版本（可能无写入权限）"));
    EXPECT_TRUE(fs::exists(site.updates_root() / "v1.0 beta 4"));  // the staged version can be applied again
    EXPECT_FALSE(contains(log_texts(site.helper_log_path()), "launched"));
}

TEST_F(Helper, GoesOnAfterItsWaitWhenTheLauncherDoesNotExit) {
    prepare_from(check());
    timings.update.helper_poll = std::chrono::milliseconds(50);
    timings.update.helper_wait = std::chrono::milliseconds(200);
    apply("v1.0 beta 4", static_cast<int>(::getpid()));  // this test process stays alive
    EXPECT_TRUE(contains(log_texts(site.helper_log_path()), "main process exited (waited 4 ticks)"));
    EXPECT_TRUE(eventually([&] { return started() == "new"; }));
}

TEST_F(Helper, TheVersionIsCleanedAsPreparingCleanedIt) {
    server.serve_json("/svc/api.php?action=version",
                      {{"version",
                        {{"latest", "v1.0/beta 4"},
                         {"linux_x86_64_zip", server.url("/pkg/update.zip")},
                         {"linux_x86_64_zip_sha256", digest::sha256_hex(zip_bytes)}}}});
    const Json checked = check();
    EXPECT_EQ(prepare_from(checked)["version"], "v1.0_beta 4");
    apply(checked["latest"], ended_pid());
    EXPECT_TRUE(eventually([&] { return started() == "new"; }));
}

TEST_F(Helper, NothingStartsForAVersionNeverPrepared) {
    auto helper = start_apply(site, "v9", ended_pid(), timings.update);
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.error().message, "没有找到待安装的更新，请重新下载");
    EXPECT_FALSE(fs::exists(site.helper_script_path()));
}

TEST(HelperScript, TakesItsWaitFromTheTimings) {
    UpdateTimings timings;
    const std::string script = helper_script(timings);
    EXPECT_NE(script.find("[ \"$i\" -lt 75 ]"), std::string::npos);
    EXPECT_NE(script.find("sleep 0.200"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos);
}

}  // namespace
}  // namespace orvel::testing
