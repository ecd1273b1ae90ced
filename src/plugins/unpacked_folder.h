#pragma once
// A zipped plugin's folder: unpacked beside its archive, with a record of where it came from and
// what it held, so that a rescan replaces only a folder that is still exactly what the archive gave.
#include <filesystem>

#include "platform/result.h"
#include "plugins/zip_unpack.h"

namespace orvel::plugins {

namespace fs = std::filesystem;

// The record inside an unpacked folder: the archive's file name and every file and folder unpacked.
inline constexpr const char* UNPACK_MARKER = ".orvel-unpacked.json";
// Names of the temporary folders an unpack works in, inside the plugin folder; the scan passes them.
inline constexpr std::string_view UNPACK_TEMP_PREFIX = ".orvel-unpack-";

// Unpacks `archive` into `dest` (a folder beside it). The archive goes into a fresh temporary folder
// first and is renamed into place only once it is whole, so a failure leaves nothing behind and a
// reader never sees half a plugin. An existing `dest` is replaced only when its record names this
// archive and everything in it is still as unpacked; a folder made or changed by hand stays as it is
// and the unpack fails with "插件目录 … 不是由该插件包解压的或已被修改，保留不动".
Result<void> extract_plugin(const fs::path& archive, const fs::path& dest, const UnpackLimits& limits = {});

}  // namespace orvel::plugins
