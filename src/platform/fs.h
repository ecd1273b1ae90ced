#pragma once
// File helpers: atomic replacement, reading a whole file, temporary siblings. The checks of names
// and paths that come from outside are in safe_path.h.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvel::files {

namespace fs = std::filesystem;

// Writes `content` to a temporary file in the same folder, flushes it and renames it over `target`.
// `mode` applies to a newly created file, less the process's file-creation mask (0600 for settings);
// a file that is replaced keeps its own mode. On failure no temporary file is left and the error is
// the system's text.
Result<void> write_atomic(const fs::path& target, std::string_view content, unsigned mode = 0644);
// The same replacement by rename, without the flushes: for files a later run fetches again anyway
// (an installation's downloaded documents), which need never be half-written but need not outlast a
// power cut at the cost of waiting on the disk.
Result<void> write_replacing(const fs::path& target, std::string_view content, unsigned mode = 0644);

// The whole content of a regular file, opened by open_regular (regular_file.h): a named pipe, a device
// or a folder is refused at once instead of holding the caller. The error is the system's text.
Result<std::string> read_text(const fs::path& path);
// What is left to read from an open descriptor, up to its end; the descriptor stays open.
Result<std::string> read_all(int fd);

// Writes all of `bytes` to the open descriptor, again after a short write or an interrupted call; the
// error is the system's text.
Result<void> write_all(int fd, std::string_view bytes);

// Moves `from` to `to` only if nothing is named `to` yet; 0 or the system's error number (EEXIST when
// the name is taken). A file system without the no-replace rename gets a hard link for a file, which
// refuses an existing name just the same, and a plain rename for a folder after a look at the name.
int rename_no_replace(const fs::path& from, const fs::path& to);

// A temporary name beside `target` for staging ("<name>.orvel-tmp-<random>").
fs::path temp_sibling(const fs::path& target);

// Whether `name` is one temp_sibling gives: "<name>.orvel-tmp-" and twelve hexadecimal digits.
bool is_temp_sibling_name(std::string_view name);

enum class Depth { folder, tree };
// Removes what writes cut short left behind (a save killed part-way, an import or a download that no
// task will go on with): regular files with a temp_sibling name in `folder` and, with Depth::tree, in
// every folder below it (links are neither followed nor removed). A file written in the last minute
// stays, since another running launcher may still be writing it. Errors leave a file where it is.
// Answers how many were removed.
std::size_t remove_stale_temp_siblings(const fs::path& folder, Depth depth);

}  // namespace orvel::files
