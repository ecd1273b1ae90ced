// The whole road in a temporary install folder, with the real helper script: check, prepare, apply,
// the installed folder replaced and started again; and the roads where the copy or the wait go wrong.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "platform/digest.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "updater/apply_gate.h"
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

// Runs the helper script as an ordinary user (giving up root when the test has it); its exit status.
int run_as_user(const fs::path& script, const std::vector<std::string>& args) {
    std::vector<std::string> words{"/bin/sh", script.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
        ::execv("/bin/sh", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.orvel-update-new"));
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

// The launcher the helper starts keeps its own output: the log holds the helper's lines only, so a
// game or launcher line with "FAIL" in it is never reported as a failed update.
TEST_F(Helper, TheRestartedLauncherWritesNothingIntoTheLog) {
    const fs::path staged = prepare_from(check())["staged"].get<std::string>();
    write_file(staged / EXECUTABLE_NAME,
               "#!/bin/sh\necho 'FAIL: said by the new launcher' >&2\necho 'out of the new launcher'\n"
               "printf new > \"$(dirname \"$0\")/started\"\n");
    fs::permissions(staged / EXECUTABLE_NAME, fs::perms(0755));
    apply("v1.0 beta 4", ended_pid());
    ASSERT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());
    const std::string log = read_file(site.helper_log_path());
    EXPECT_EQ(log.find("said by the new launcher"), std::string::npos) << log;
    EXPECT_EQ(log.find("out of the new launcher"), std::string::npos) << log;
    EXPECT_TRUE(check()["lastApplyError"].is_null());
}

// Whatever search path the launcher had, the helper runs the system's own tools.
TEST_F(Helper, TheLaunchersSearchPathChoosesNoToolOfTheHelper) {
    prepare_from(check());
    const fs::path tools = root.path() / "tools";
    for (const char* tool : {"date", "cp", "mv", "rm", "mkdir", "sleep", "setsid"}) {
        write_file(tools / tool, "#!/bin/sh\necho " + std::string(tool) + " >> \"" + (root.path() / "hijacked").string() + "\"\n");
        fs::permissions(tools / tool, fs::perms(0755));
    }
    {
        const char* path = std::getenv("PATH");
        ScopedEnv search_path("PATH", tools.string() + ":" + (path ? path : ""));
        apply("v1.0 beta 4", ended_pid());
    }
    EXPECT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());
    EXPECT_FALSE(fs::exists(root.path() / "hijacked")) << read_file(root.path() / "hijacked");
}

// The installed folder is only ever replaced by a launcher: a staged folder that lost its
// executable or marker after the plan was checked leaves the old one in place, started again.
TEST_F(Helper, AStagedFolderThatIsNoLauncherNeverReplacesTheInstalledOne) {
    for (const char* lost : {EXECUTABLE_NAME, INSTALL_MARKER}) {
        SCOPED_TRACE(lost);
        fs::remove(install / "started");
        const fs::path staged = prepare_from(check())["staged"].get<std::string>();
        auto plan = ApplyPlan::load_for(site, "v1.0 beta 4");
        ASSERT_TRUE(plan) << plan.error().message;
        fs::remove(staged / lost);
        auto helper = spawn_helper(site, *plan, ended_pid(), timings.update);
        ASSERT_TRUE(helper) << helper.error().message;
        ASSERT_EQ((*helper)->wait(), 0);
        EXPECT_TRUE(eventually([&] { return started() == "old"; })) << read_file(site.helper_log_path());
        EXPECT_EQ(read_file(install / "VERSION"), "old");
        EXPECT_TRUE(contains(log_texts(site.helper_log_path()), "FAIL: 写入新版本失败，已回滚"));
        EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.orvel-update-new"));
        EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.bak"));
    }
}

// What an earlier run that was cut short left beside the installation is cleared before the swap.
TEST_F(Helper, LeftoversBesideTheInstallationAreClearedFirst) {
    prepare_from(check());
    write_install(programs / "Orvel Launcher.bak", "older");
    write_file(programs / "Orvel Launcher.orvel-update-new" / ".orvel-update-copy", "");
    write_file(programs / "Orvel Launcher.orvel-update-new" / "half", "a copy cut short");
    apply("v1.0 beta 4", ended_pid());
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.bak"));
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.orvel-update-new"));
    EXPECT_FALSE(fs::exists(install / ".orvel-update-copy")) << "the marker never reaches the installation";
}

// Folders of the player's own beside the installation: one named like the installation plus ".new"
// is no business of the helper's, and one that merely has the helper's name but not its marker stops
// the helper before it removes anything (the old launcher stays, nothing starts).
TEST_F(Helper, APlayersOwnFolderBesideTheInstallationIsNeverRemoved) {
    prepare_from(check());
    write_file(programs / "Orvel Launcher.new" / "notes.txt", "mine");
    apply("v1.0 beta 4", ended_pid());
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());
    EXPECT_EQ(read_file(programs / "Orvel Launcher.new" / "notes.txt"), "mine");
}

TEST_F(Helper, AFolderWithTheHelpersNameButNotItsMarkerStopsIt) {
    prepare_from(check());
    write_file(programs / "Orvel Launcher.orvel-update-new" / "notes.txt", "also mine");
    apply("v1.0 beta 4", ended_pid());
    EXPECT_EQ(exit_status, 10);
    EXPECT_EQ(read_file(programs / "Orvel Launcher.orvel-update-new" / "notes.txt"), "also mine");
    EXPECT_TRUE(contains(log_texts(site.helper_log_path()), "FAIL: 无法备份旧版本（可能无写入权限）"));
}

TEST_F(Helper, AFailedCopyLeavesTheOldLauncherAndStartsIt) {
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
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.orvel-update-new"));
    const auto lines = log_texts(site.helper_log_path());
    EXPECT_TRUE(contains(lines, "FAIL: 写入新版本失败，已回滚")) << read_file(site.helper_log_path());
    EXPECT_FALSE(contains(lines, "OK: replaced"));
    EXPECT_TRUE(contains(lines, "launched"));

    // What failed is handed to the page once, by the next check, as the sentence of the failure line;
    // that the apply of this version failed stays known to every later check, so the page never
    // applies it again on its own.
    const Json next = check();
    ASSERT_TRUE(next["lastApplyError"].is_string());
    EXPECT_EQ(next["lastApplyError"], "写入新版本失败，已回滚");
    const Json failed = {{"version", "v1.0 beta 4"}, {"error", next["lastApplyError"]}};
    EXPECT_EQ(next["failedApply"], failed);
    const Json later = check();
    EXPECT_TRUE(later["lastApplyError"].is_null());
    EXPECT_EQ(later["failedApply"], failed);

    // The player's retry: the work folder went with the failed run, so the package is downloaded
    // again, and this time it installs; nothing is reported as failed any more.
    const std::size_t fetched = server.requests_to("/pkg/update.zip").size();
    prepare_from(later);
    EXPECT_GT(server.requests_to("/pkg/update.zip").size(), fetched);
    apply("v1.0 beta 4", ended_pid());
    EXPECT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());
    const Json after_retry = check();
    EXPECT_TRUE(after_retry["lastApplyError"].is_null());
    EXPECT_TRUE(after_retry["failedApply"].is_null());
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

// Nothing can be written beside a read-only installation: the helper stops before it has touched
// anything, starts nothing, and the staged version can be applied again.
TEST_F(Helper, AnInstallationThatCannotBeWrittenBesideStopsTheHelper) {
    const Json prepared = prepare_from(check());
    const fs::path staged = prepared["staged"].get<std::string>();
    for (fs::path p = staged; p != root.path().parent_path(); p = p.parent_path()) fs::permissions(p, fs::perms(0755));
    const fs::path script = root.path() / "apply.sh";
    const fs::path log = root.path() / "helper.log";
    write_file(script, helper_script(timings.update));
    write_file(log, "");
    fs::permissions(log, fs::perms(0666));
    fs::permissions(programs, fs::perms(0555));
    const int status = run_as_user(script, {std::to_string(ended_pid()), install.string(), staged.string(), log.string(),
                                            staged.parent_path().parent_path().string()});
    fs::permissions(programs, fs::perms(0755));

    EXPECT_EQ(status, 10) << read_file(log);
    const auto lines = log_texts(log);
    EXPECT_TRUE(contains(lines, "FAIL: 无法备份旧版本（可能无写入权限）")) << read_file(log);
    EXPECT_FALSE(contains(lines, "launched"));
    EXPECT_EQ(read_file(install / "VERSION"), "old");
    EXPECT_EQ(started(), "");
    EXPECT_FALSE(fs::exists(programs / "Orvel Launcher.orvel-update-new"));
    EXPECT_TRUE(fs::exists(staged));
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

// Two helpers at once would each clear the other's backup: of two applies at once one starts the
// helper and the other is refused, as is every apply until that helper has ended; a start that
// failed closes nothing.
TEST_F(Helper, OneApplyAtATimeStartsOneHelper) {
    prepare_from(check());
    ApplyGate gate;
    auto never_prepared = gate.start(site, "v9", ended_pid(), timings.update);
    ASSERT_FALSE(never_prepared);
    EXPECT_EQ(never_prepared.error().message, "没有找到待安装的更新，请重新下载");

    // A launcher that stays until the test lets it go, so the first helper is still waiting for it.
    auto launcher = process::spawn({"/bin/sleep", "60"});
    ASSERT_TRUE(launcher) << launcher.error().message;
    struct LetGo {
        process::Child& launcher;
        ~LetGo() {
            launcher.kill();
            (void)launcher.wait();
        }
    };
    std::optional<LetGo> let_go(std::in_place, **launcher);
    std::array<Result<std::shared_ptr<process::Child>>, 2> answers{fail("not run"), fail("not run")};
    {
        std::latch go(1);
        std::vector<std::jthread> callers;
        for (auto& answer : answers)
            callers.emplace_back([&] {
                go.wait();
                answer = gate.start(site, "v1.0 beta 4", (*launcher)->pid(), timings.update);
            });
        go.count_down();
    }
    const int first = answers[0] ? 0 : 1;
    ASSERT_TRUE(answers[first]) << answers[first].error().message;
    ASSERT_FALSE(answers[1 - first]);
    EXPECT_EQ(answers[1 - first].error().message, APPLY_UNDER_WAY);
    auto again = gate.start(site, "v1.0 beta 4", (*launcher)->pid(), timings.update);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, APPLY_UNDER_WAY);

    let_go.reset();
    const auto& helper = *answers[first];
    EXPECT_EQ(helper->wait(), 0);
    EXPECT_TRUE(eventually([&] { return started() == "new"; })) << read_file(site.helper_log_path());
    const auto lines = log_texts(site.helper_log_path());
    // The refused applies neither emptied the first helper's log nor started a helper of their own.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("helper start", 0) == 0; }), 1)
        << read_file(site.helper_log_path());
    EXPECT_EQ(lines.back(), "helper done");

    // Once that helper has ended the gate is open again: the plan it used up is simply gone.
    auto after = gate.start(site, "v1.0 beta 4", ended_pid(), timings.update);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "没有找到待安装的更新，请重新下载");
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
