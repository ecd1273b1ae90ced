/*
 * Builds the start command for the room tool on the current platform and handles the folder and
 * port file that go with it. On Linux the folder comes first: ensure_private_dir makes it, launch
 * passes it as TMPDIR and names port.json inside it, and read_port_file can later take the port
 * from that file. On macOS launch and files_dir ignore the folder.
 */
#include "platform/room_tool.h"

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/json.h"

namespace orvel::room_tool {

Launch launch(const fs::path& executable, const fs::path& private_dir) {
#ifdef __APPLE__
    (void)private_dir;
    return Launch{.argv = {executable.string(), "--daemon"}, .env = {}, .port_file = std::nullopt};
#else
    const fs::path port_file = private_dir / "port.json";
    return Launch{.argv = {executable.string(), "--hmcl", port_file.string()},
                  .env = {{"TMPDIR", private_dir.string()}},
                  .port_file = port_file};
#endif
}

fs::path files_dir(const fs::path& private_dir) {
#ifdef __APPLE__
    (void)private_dir;
    const char* home = std::getenv("HOME");
    return home != nullptr ? fs::path(home) / "terracotta" : fs::path("terracotta");
#else
    return private_dir / "terracotta";
#endif
}

Result<void> ensure_private_dir(const fs::path& private_dir) {
    std::error_code ec;
    fs::create_directories(private_dir.parent_path(), ec);
    if (ec) return fail(fmt::format("无法创建陶瓦联机的私有文件夹: {}", ec.message()));
    // EEXIST is no failure yet: the entry may be an earlier folder, a file or a link, and the
    // checks below tell these apart.
    if (::mkdir(private_dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(fmt::format("无法创建陶瓦联机的私有文件夹: {}", std::error_code(errno, std::generic_category()).message()));
    struct stat info{};
    // lstat looks at a link itself, so a link to a folder fails the S_ISDIR test.
    if (::lstat(private_dir.c_str(), &info) != 0)
        return fail(fmt::format("无法创建陶瓦联机的私有文件夹: {}", std::error_code(errno, std::generic_category()).message()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return fail(fmt::format("陶瓦联机的私有文件夹不可信（不是当前用户的文件夹）: {}", private_dir.string()));
    // 077 masks the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0.
    if ((info.st_mode & 077) != 0 && ::chmod(private_dir.c_str(), 0700) != 0)
        return fail(fmt::format("无法设置陶瓦联机私有文件夹的权限: {}", std::error_code(errno, std::generic_category()).message()));
    return {};
}

std::optional<std::uint16_t> read_port_file(const fs::path& file) {
    auto text = files::read_text(file);
    if (!text) return std::nullopt;
    auto doc = parse_json(*text);
    if (!doc || !doc->is_object()) return std::nullopt;
    auto port = doc->find("port");
    if (port == doc->end() || !port->is_number_integer()) return std::nullopt;
    // Read wide and range-checked before narrowing, since 65536 would become 0 in 16 bits.
    const auto value = port->get<std::int64_t>();
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace orvel::room_tool
