#pragma once
// How the room tool is started on this system and where it then keeps its files. Its macOS build has
// a daemon mode of its own ("--daemon", its files in $HOME/terracotta). Its Linux build knows no such
// mode (it logs an unknown argument and exits): a launcher runs it as `--hmcl FILE`, and it writes its
// port to FILE and keeps its lock and run logs in $TMPDIR/terracotta. There it is given a private
// folder of ours as TMPDIR: in a shared /tmp another user could make that folder first and steer us to
// a port or a process of theirs.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::room_tool {

namespace fs = std::filesystem;

struct Launch {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // added to the launcher's own environment
    // Where the tool writes {"port":N} once its port is known (also the port of another instance that
    // already runs, after which the tool exits); none where it only announces its port in its log.
    std::optional<fs::path> port_file;
};

// The command line, environment and port file of one start of `executable` with `private_dir` (a
// folder made by ensure_private_dir) as its temporary folder.
Launch launch(const fs::path& executable, const fs::path& private_dir);

// Where a tool started by `launch` keeps its lock file and run folders.
fs::path files_dir(const fs::path& private_dir);

// Makes the private folder (missing parents too) and makes sure it is a folder of this user, not a
// link, that nobody else may enter (its mode is narrowed to 0700 when wider). The message otherwise.
Result<void> ensure_private_dir(const fs::path& private_dir);

// The port in a port file ({"port":N}, N from 1 to 65535); none while the file is missing or holds
// anything else.
std::optional<std::uint16_t> read_port_file(const fs::path& file);

}  // namespace orvel::room_tool
