#include "updater/install_target.h"

#include <cerrno>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOT_INSTALLED = "当前不是标准安装形态（安装目录中应有 orvel-launcher 和 .orvel-install）";

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

int create_probe(const fs::path& probe) {
    return ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

Result<fs::path> running_executable() {
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(fmt::format("无法定位自身路径: {}", ec.message()));
    return path;
}

Result<fs::path> resolve_target(const Result<fs::path>& executable) {
    if (!executable) return fail(executable.error().message);
    const fs::path& exe = *executable;
    const std::string text = exe.string();
    const fs::path folder = exe.parent_path();
    std::error_code ec;
    if (text.find("/target/debug/") != std::string::npos || text.find("/target/release/") != std::string::npos ||
        fs::exists(folder / "CMakeCache.txt", ec))
        return fail("当前是开发模式运行，不执行自动更新");
    if (folder.empty() || !is_folder(folder)) return fail("无法定位可执行文件所在目录");
    if (exe.filename() != EXECUTABLE_NAME || !fs::is_regular_file(folder / INSTALL_MARKER, ec)) return fail(NOT_INSTALLED);
    const fs::path install_parent = folder.parent_path();
    if (install_parent.empty() || !is_folder(install_parent)) return fail("无法定位安装目录");
    ORVEL_CHECK(check_writable(install_parent));
    // The helper removes the old folder once the new one is in place: one that cannot be written
    // would stay behind as the backup, and the next update, which needs that name, would fail.
    ORVEL_CHECK(check_writable(folder));
    return folder;
}

Result<void> check_writable(const fs::path& folder) {
    const fs::path probe = folder / ".orvel-write-test";
    int fd = create_probe(probe);
    if (fd < 0 && errno == EEXIST) {
        // Left by a run that ended early, or something else under that name: unlink never follows a
        // link, so whatever a link there points at is untouched.
        ::unlink(probe.c_str());
        fd = create_probe(probe);
    }
    if (fd < 0) return fail(fmt::format("没有权限写入 {}，请手动下载安装新版本", folder.string()));
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace orvel::updater
