#include "multiplayer/daemon_files.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_state.h"
#include "platform/fs.h"
#include "platform/room_tool.h"
#include "platform/text.h"

namespace orvel::multiplayer {

namespace {

constexpr std::string_view LAUNCH_MARKER = "Rocket has launched from http://127.0.0.1:";
constexpr std::string_view CODE_MARKER = "code: \"";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

fs::path rooms_private_dir(const fs::path& data_dir) { return data_dir / "terracotta-tmp"; }

fs::path daemon_home(const fs::path& data_dir) { return room_tool::files_dir(rooms_private_dir(data_dir)); }

bool owned_by_user(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

std::vector<LogDir> terracotta_log_dirs(const fs::path& home) {
    if (!owned_by_user(home)) return {};
    struct Found {
        fs::file_time_type time;
        LogDir dir;
    };
    std::vector<Found> found;
    std::error_code ec;
    fs::directory_iterator it(home, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& folder = it->path();
        std::error_code entry_ec;
        if (!fs::is_directory(folder, entry_ec) || !owned_by_user(folder)) continue;
        fs::path log = folder / "application.log";
        if (!fs::exists(log, entry_ec)) continue;
        auto time = fs::last_write_time(folder, entry_ec);
        if (entry_ec) time = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
        found.push_back({time, {utf8_lossy(folder.filename().string()), log}});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time > b.time; });
    std::vector<LogDir> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.dir));
    return out;
}

std::optional<std::uint16_t> read_lock_port(const fs::path& home) {
    fs::path lock = home / "terracotta.lock";
    if (!owned_by_user(home) || !owned_by_user(lock)) return std::nullopt;
    auto bytes = files::read_text(lock);
    if (!bytes || bytes->size() != 2) return std::nullopt;
    auto high = static_cast<unsigned char>((*bytes)[0]);
    auto low = static_cast<unsigned char>((*bytes)[1]);
    return static_cast<std::uint16_t>(high * 256 + low);
}

std::optional<LogDir> log_dir_of_pid(const std::vector<LogDir>& dirs, int pid) {
    const std::string suffix = fmt::format("-{}", pid);
    for (const auto& dir : dirs)
        if (dir.name.ends_with(suffix)) return dir;
    return std::nullopt;
}

std::optional<int> pid_of_log_dir(std::string_view name) {
    auto hyphen = name.rfind('-');
    if (hyphen == std::string_view::npos) return std::nullopt;
    std::string_view digits = name.substr(hyphen + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::uint16_t> launched_port(std::string_view log_text) {
    auto at = log_text.find(LAUNCH_MARKER);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = log_text.substr(at + LAUNCH_MARKER.size());
    std::size_t n = 0;
    while (n < rest.size() && is_digit(rest[n])) ++n;
    std::uint32_t port = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + n, port);
    if (n == 0 || error != std::errc() || port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

bool mentions_port(std::string_view log_text, std::uint32_t port) {
    const std::string needle = fmt::format("127.0.0.1:{}", port);
    for (auto at = log_text.find(needle); at != std::string_view::npos; at = log_text.find(needle, at + 1)) {
        auto after = at + needle.size();
        if (after == log_text.size() || !is_digit(log_text[after])) return true;
    }
    return false;
}

std::optional<std::string> last_room_code_in(std::string_view log_text) {
    std::optional<std::string> code;
    for (std::string_view line : split_lines(log_text)) {
        auto at = line.find(CODE_MARKER);
        if (at == std::string_view::npos) continue;
        std::string_view rest = line.substr(at + CODE_MARKER.size());
        auto close = rest.find('"');
        if (close != std::string_view::npos) code = utf8_lossy(rest.substr(0, close));
    }
    return code;
}

std::optional<std::string> terracotta_room_code_of_port(std::uint32_t port, const fs::path& home) {
    for (const auto& dir : terracotta_log_dirs(home)) {
        auto text = files::read_text(dir.log);
        if (!text || launched_port(*text) != port) continue;
        return last_room_code_in(*text);
    }
    return std::nullopt;
}

}  // namespace orvel::multiplayer
