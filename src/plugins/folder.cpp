#include "plugins/folder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugins/private_group.h"

namespace orvel::plugins {

fs::path plugins_root(const fs::path& app_data_dir, const std::optional<std::string>& runtime_dir,
                      std::string_view identifier) {
    if (app_data_dir.is_absolute()) return app_data_dir / "plugins";
    if (runtime_dir && fs::path(*runtime_dir).is_absolute()) return fs::path(*runtime_dir) / std::string(identifier) / "plugins";
    return {};
}

Result<void> ensure_root(const fs::path& root) {
    std::error_code ec;
    if (fs::is_directory(root, ec)) return {};
    fs::create_directories(root.parent_path(), ec);
    if (ec) return fail(fmt::format("创建插件目录失败: {}", ec.message()));
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(fmt::format("创建插件目录失败: {}", std::strerror(errno)));
    return {};
}

Result<void> check_private(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(fmt::format("无法读取 {} 的属性: {}", path.string(), std::strerror(errno)));
    return check_private(path, info);
}

Result<void> check_private(const fs::path& path, const struct ::stat& info) {
    // The launcher never changes its user: asked once instead of for every folder and script.
    static const uid_t me = ::geteuid();
    if (info.st_uid != me)
        return fail(fmt::format("{} 属于其他用户，不予加载", path.string()));
    const bool others_write = (info.st_mode & S_IWOTH) != 0;
    // A group write bit is harmless only when the group is this user's own, with nobody else in it.
    const bool group_write = (info.st_mode & S_IWGRP) != 0 && !is_private_group_of(info.st_uid, info.st_gid);
    if (others_write || group_write)
        return fail(fmt::format("{} 可被其他用户修改，不予加载", path.string()));
    return {};
}

}  // namespace orvel::plugins
