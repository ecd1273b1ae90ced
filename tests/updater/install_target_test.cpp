// Where the running launcher is installed, and whether it may replace itself there.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "updater/install_target.h"
#include "updater_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using updater::check_writable;
using updater::resolve_target;

class InstallTarget : public UpdaterFixture {};

TEST_F(InstallTarget, AnInstalledFolderWithAWritableParentIsTheTarget) {
    auto target = resolve_target(executable);
    ASSERT_TRUE(target) << target.error().message;
    EXPECT_EQ(*target, install);
    EXPECT_FALSE(fs::exists(programs / ".orvel-write-test"));
}

TEST_F(InstallTarget, RefusesWhatIsNoInstallation) {
    struct Case {
        const char* name;
        fs::path exe;
        std::function<void()> arrange;
        std::string message;
    };
    const std::string not_installed = "当前不是标准安装形态（安装目录中应有 orvel-launcher 和 .orvel-install）";
    const std::vector<Case> cases = {
        {"cargo style build folder", root.path() / "x/target/release/orvel-launcher", [] {}, "当前是开发模式运行，不执行自动更新"},
        {"cmake build folder", root.path() / "build/orvel-launcher",
         [this] { write_file(root.path() / "build/CMakeCache.txt", ""); }, "当前是开发模式运行，不执行自动更新"},
        {"folder gone", root.path() / "gone/orvel-launcher", [] {}, "无法定位可执行文件所在目录"},
        {"no marker", executable, [this] { fs::remove(install / updater::INSTALL_MARKER); }, not_installed},
        {"marker is a folder", executable,
         [this] {
             fs::remove(install / updater::INSTALL_MARKER);
             fs::create_directory(install / updater::INSTALL_MARKER);
         },
         not_installed},
        {"renamed executable", install / "launcher", [] {}, not_installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        write_install(install, "old");
        c.arrange();
        auto target = resolve_target(c.exe);
        ASSERT_FALSE(target);
        EXPECT_EQ(target.error().message, c.message);
    }
}

TEST_F(InstallTarget, PassesOnWhyTheExecutableCouldNotBeFound) {
    auto target = resolve_target(Result<fs::path>(fail("无法定位自身路径: No such file or directory")));
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().message, "无法定位自身路径: No such file or directory");
}

TEST_F(InstallTarget, TheRunningTestIsNoInstallation) {
    auto exe = updater::running_executable();
    ASSERT_TRUE(exe) << exe.error().message;
    EXPECT_TRUE(fs::is_regular_file(*exe));
    EXPECT_FALSE(resolve_target(exe));
}

// The probe never writes through a link: a link planted under its name is removed as a link.
TEST_F(InstallTarget, TheWriteProbeFollowsNoLink) {
    write_file(root.path() / "elsewhere.txt", "untouched");
    fs::create_symlink(root.path() / "elsewhere.txt", programs / ".orvel-write-test");
    ASSERT_TRUE(check_writable(programs));
    EXPECT_EQ(read_file(root.path() / "elsewhere.txt"), "untouched");
    EXPECT_FALSE(fs::exists(fs::symlink_status(programs / ".orvel-write-test")));
}

TEST_F(InstallTarget, AProbeNameThatCannotBeTakenCountsAsNotWritable) {
    write_file(programs / ".orvel-write-test" / "inside", "");
    auto target = resolve_target(executable);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().message, "没有权限写入 " + programs.string() + "，请手动下载安装新版本");
}

// A check as an ordinary user sees it: run in a child process that gives up root when it has it.
std::string as_user(const std::function<Result<void>()>& check) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto result = check();
        const std::string text = result ? "ok" : result.error().message;
        (void)!::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

std::string writable_as_user(const fs::path& folder) {
    return as_user([&] { return check_writable(folder); });
}

TEST_F(InstallTarget, AReadOnlyProgramsFolderIsNotWritable) {
    // The user must be able to reach the folder, only not write into it.
    for (fs::path p = programs; p != root.path().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms(0755));
    fs::permissions(programs, fs::perms(0555));
    EXPECT_EQ(writable_as_user(programs), "没有权限写入 " + programs.string() + "，请手动下载安装新版本");
    fs::permissions(programs, fs::perms(0777));
    EXPECT_EQ(writable_as_user(programs), "ok");
    fs::permissions(programs, fs::perms(0755));
}

// The helper moves the installed folder aside and removes it once the new one is in place: a folder
// that cannot be written would stay behind as the backup, and the next update could not take its
// own. Such an installation says so instead of updating.
TEST_F(InstallTarget, AReadOnlyInstallFolderIsNotWritable) {
    for (fs::path p = install; p != root.path().parent_path(); p = p.parent_path()) fs::permissions(p, fs::perms(0755));
    fs::permissions(programs, fs::perms(0777));
    fs::permissions(install, fs::perms(0555));
    const auto target_as_user = [&] { return as_user([&] { return resolve_target(executable).map([](const fs::path&) {}); }); };
    EXPECT_EQ(target_as_user(), "没有权限写入 " + install.string() + "，请手动下载安装新版本");
    fs::permissions(install, fs::perms(0755));
    fs::permissions(programs, fs::perms(0755));
    EXPECT_FALSE(fs::exists(install / ".orvel-write-test"));
    EXPECT_TRUE(resolve_target(executable));
}

}  // namespace
}  // namespace orvel::testing
