#pragma once
// The downloaded package: its SHA-256, and unpacking it into the staged install folder with the checks
// that the folder is a complete launcher for this machine.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/diagnostics.h"
#include "platform/result.h"

namespace orvel::updater {

// The file's SHA-256 as 64 lower-case hexadecimal digits, read through one 256 KiB buffer.
// Failures: "打开下载文件失败: {}", "读取文件失败: {}".
Result<std::string> sha256_file(const std::filesystem::path& path);

// The architecture this launcher was built for, as the architecture check names it ("x86_64" here).
const char* host_architecture();

// The architecture an executable names when it is an ELF file of a machine the check knows
// ("x86_64", "aarch64", "i386", "arm"); none for anything else (a script, a short file, another
// machine), which the check lets pass.
std::optional<std::string> executable_architecture(const std::filesystem::path& executable);

// Unpacks the zip into `destination` (emptied first) and answers the install folder found at its top
// level: the first folder by name that holds the marker file. Entries never land outside the
// destination and never become links; the folder keeps the archive's modes less group and others'
// write bits. Then its `orvel-launcher` must be a regular file with an execute bit and, when it names
// an architecture, name this machine's. The entries skipped are named to `diagnostics`.
Result<std::filesystem::path> extract_package(const std::filesystem::path& zip, const std::filesystem::path& destination,
                                              Diagnostics& diagnostics);

}  // namespace orvel::updater
