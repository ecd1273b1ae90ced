#pragma once
// The check before Java starts: whether every file the command line names is on disk (one look at
// each, nothing read or hashed), and the seam through which a launch has the installation fetch
// what is missing. A game started with part of its files would end in a crash the player cannot
// tell from any other.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launch/launch_version.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::launch {

enum class FileRole { client, library, natives_archive, natives_folder, asset_index, logging };

struct NeededFile {
    std::filesystem::path path;
    FileRole role;
};

// What must be there before Java starts, each handed to `visit`: the client file (unless the
// module-path bootstrap runs without it), every library of the class path, the natives archives of a
// legacy document and a natives folder unpacked from them, the asset index its documents name and the
// logging configuration.
void for_each_needed_file(const LaunchVersionInfo& info, const std::function<void(const std::string& path, FileRole role)>& visit);

// Those that are not there: one stat each, nothing read or hashed, nothing copied for a file that is
// there (the check costs a launch what the stats cost).
std::vector<NeededFile> missing_files(const LaunchVersionInfo& info);

// "缺少 {} 个游戏文件，无法启动，请修复该版本后重试: {}" with the count and the first few, named below the
// game folder.
std::string missing_files_message(const std::vector<NeededFile>& missing, const std::filesystem::path& game_dir);

// What a repair is asked to bring back.
struct RepairRequest {
    const Json& document;  // the version and its parents read as one
    std::string version_name;
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;
    std::vector<NeededFile> missing;
};

// The installation's own download, handed to the launch by the composition (the launch does not
// reach the installation itself). Any may be empty.
struct LaunchRepair {
    // Fetches the missing files (checked against their hashes, through the mirrors) and unpacks the
    // natives; the launch looks at the files again afterwards, whatever it answers.
    std::function<Result<void>(const RepairRequest&)> fetch;
    // The installation request that installs the version once more (`download_game`'s config), for
    // the page's offer to repair it; none when the version cannot be installed again as it is.
    std::function<std::optional<Json>(const std::filesystem::path& game_dir, const std::string& version_name)> reinstall;
    // The installation request for a version the launched one stands on that is not installed; none
    // when it cannot be installed as it is.
    std::function<std::optional<Json>(const std::filesystem::path& game_dir, const std::string& parent)> install_parent;
};

}  // namespace orvel::launch
