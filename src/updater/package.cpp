#include "updater/package.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/archive.h"
#include "platform/digest.h"
#include "updater/install_target.h"

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

// ELF machine numbers the check can name.
std::optional<std::string> machine_name(unsigned machine) {
    switch (machine) {
        case 62: return "x86_64";
        case 183: return "aarch64";
        case 3: return "i386";
        case 40: return "arm";
        default: return std::nullopt;
    }
}

// The first top-level folder, by name, that holds the marker file.
std::optional<fs::path> find_install_folder(const fs::path& destination, std::error_code& ec) {
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) folders.push_back(it->path());
    }
    if (ec) return std::nullopt;
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        std::error_code ignored;
        if (fs::is_regular_file(folder / INSTALL_MARKER, ignored)) return folder;
    }
    return std::nullopt;
}

// Takes group and others' write bits off the folder and everything in it (the unpacker keeps what
// the archive names, and the folder becomes the installed launcher, which no one else may change).
// Links are never followed (the unpacker writes none, and the folder itself is none).
void drop_others_write(const fs::path& folder) {
    constexpr auto OTHERS_WRITE = fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    fs::permissions(folder, OTHERS_WRITE, fs::perm_options::remove, ec);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), OTHERS_WRITE, fs::perm_options::remove, ignored);
    }
}

}  // namespace

Result<std::string> sha256_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(fmt::format("打开下载文件失败: {}", std::strerror(errno)));
    digest::Hasher hasher(digest::Algorithm::sha256);
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(fmt::format("读取文件失败: {}", std::strerror(error)));
        }
        if (n == 0) break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return hasher.hex();
}

const char* host_architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "arm";
#else
#error "unknown build architecture"
#endif
}

std::optional<std::string> executable_architecture(const fs::path& executable) {
    std::ifstream in(executable, std::ios::binary);
    std::array<unsigned char, 20> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    if (head[0] != 0x7F || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return std::nullopt;
    // e_machine sits at offset 18 in 32- and 64-bit files alike, in the byte order the header names.
    unsigned machine;
    if (head[5] == 1) machine = head[18] | (head[19] << 8);
    else if (head[5] == 2) machine = (head[18] << 8) | head[19];
    else return std::nullopt;
    return machine_name(machine);
}

Result<fs::path> extract_package(const fs::path& zip, const fs::path& destination, Diagnostics& diagnostics) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(destination, ec))) {
        fs::remove_all(destination, ec);
        if (ec) return fail(fmt::format("清理解压目录失败: {}", ec.message()));
    }
    fs::create_directories(destination, ec);
    if (ec) return fail(fmt::format("创建解压目录失败: {}", ec.message()));

    // Modes are kept (the executable keeps its execute bits); unsafe names and link entries are skipped.
    auto extracted = archive::extract(zip, destination, diagnostics);
    if (!extracted) return fail(fmt::format("解压失败: {}", extracted.error().message));

    auto folder = find_install_folder(destination, ec);
    if (ec) return fail(fmt::format("读取解压目录失败: {}", ec.message()));
    if (!folder) return fail("更新包里没有找到安装目录（含 .orvel-install 的文件夹）");
    drop_others_write(*folder);

    const fs::path executable = *folder / EXECUTABLE_NAME;
    if (!fs::is_regular_file(executable, ec)) return fail("更新包结构不完整（缺少主程序）");
    auto status = fs::status(executable, ec);
    if (ec) return fail(fmt::format("读取主程序属性失败: {}", ec.message()));
    constexpr auto ANY_EXECUTE = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    if ((status.permissions() & ANY_EXECUTE) == fs::perms::none) return fail("更新包里的主程序没有执行权限，已放弃安装");

    if (auto found = executable_architecture(executable); found && *found != host_architecture())
        return fail(fmt::format("更新包架构不匹配（包内为 {}，本机需要 {}）", *found, host_architecture()));
    return *folder;
}

}  // namespace orvel::updater
