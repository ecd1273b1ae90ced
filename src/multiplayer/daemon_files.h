#pragma once
// What the room daemon writes in its own folder and the launcher only reads: the lock file with the
// running daemon's port, and one log folder per daemon run, named after the run's process id, holding
// `application.log`. Anything there that does not belong to this user is not trusted: another account
// could otherwise steer us to its own port or process.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::multiplayer {

namespace fs = std::filesystem;

// The launcher's private folder for the tool (its temporary folder on Linux, where it keeps its files):
// `terracotta-tmp` in the launcher's data folder.
fs::path rooms_private_dir(const fs::path& data_dir);

// The daemon's own folder, where its lock file and run folders are: `terracotta` in the private folder
// on Linux, in HOME on macOS.
fs::path daemon_home(const fs::path& data_dir);

// Whether the file or folder (links followed) belongs to the user this process runs as.
bool owned_by_user(const fs::path& path);

struct LogDir {
    std::string name;  // the folder's name, invalid UTF-8 replaced
    fs::path log;      // its application.log
};

// The daemon's log folders in `home`, newest first by the folder's modification time (equal times
// keep the listing's order). Only folders of this user that hold an application.log count, and none
// at all when `home` itself is not this user's.
std::vector<LogDir> terracotta_log_dirs(const fs::path& home);

// The port in `terracotta.lock` of `home`: exactly two bytes, big-endian. None when the file is
// missing, of another length, or not this user's.
std::optional<std::uint16_t> read_lock_port(const fs::path& home);

// The first (newest) folder whose name ends with "-" and the process id, so that 711 never takes a
// folder of 4711.
std::optional<LogDir> log_dir_of_pid(const std::vector<LogDir>& dirs, int pid);

// The process id a folder name ends with: the text after its last hyphen as a signed 32-bit number.
std::optional<int> pid_of_log_dir(std::string_view name);

// The port of the HTTP interface the daemon's log announces ("Rocket has launched from
// http://127.0.0.1:" and the port's digits); none without it or for a number that is no port.
std::optional<std::uint16_t> launched_port(std::string_view log_text);

// Whether the log mentions the loopback address with exactly this port (2500 does not match 25000).
bool mentions_port(std::string_view log_text, std::uint32_t port);

// The last room code in one log: on each line the text between `code: "` and the next double quote;
// a line without the closing quote gives nothing.
std::optional<std::string> last_room_code_in(std::string_view log_text);

// The last room code in the log of the run that serves `port`: the newest log folder whose launch
// line names that port. Another run's log never lends its code, even a newer one or one of an older
// run on the same port; none when that run's log holds no code.
std::optional<std::string> terracotta_room_code_of_port(std::uint32_t port, const fs::path& home);

}  // namespace orvel::multiplayer
