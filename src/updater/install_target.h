#pragma once
// Where the running launcher is installed and whether it may replace itself there. Installed, the
// launcher is a folder holding the executable `orvel-launcher` and the marker file `.orvel-install`;
// an update copies the new one beside it, swaps the two and removes the old one, so both the folder
// that holds the installation and the installation itself must be writable.
#include <filesystem>

#include "platform/result.h"

namespace orvel::updater {

inline constexpr const char* EXECUTABLE_NAME = "orvel-launcher";
inline constexpr const char* INSTALL_MARKER = ".orvel-install";

// The running executable's path as the system gives it, or "无法定位自身路径: {}".
Result<std::filesystem::path> running_executable();

// The install folder of `executable`, checked in this order: found at all (its error unchanged); not
// a development build (a build tree: "/target/debug/", "/target/release/" in the path, or a CMake
// cache beside the executable); its folder exists, it is named `orvel-launcher` and the folder holds
// the marker file; the folder's parent exists and passes check_writable, then the folder itself
// does (its message unchanged).
Result<std::filesystem::path> resolve_target(const Result<std::filesystem::path>& executable);

// Creates `.orvel-write-test` in `folder` exclusively, following no link (a stale probe is removed
// first, a link as a link), and removes it again. Failure: "没有权限写入 {folder}，请手动下载安装新版本".
Result<void> check_writable(const std::filesystem::path& folder);

}  // namespace orvel::updater
