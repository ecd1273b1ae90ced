#pragma once
// The `stream` answers: files of the music library with their media type and HTTP byte ranges, behind
// the shell's loopback media server (the web view plays media only from http sources). The body is
// the open file itself, which the server sends in pieces, so a 4 GB video costs one buffer.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/media_request.h"

namespace orvel::music {

namespace fs = std::filesystem;

// One request: `path` is what follows "/stream" in the address, still percent-encoded. The Range
// header is read as the media server reads every one (shell::parse_range), the media type comes
// from its table of sound and video (a picture of the library is a file like any other):
//   200 the whole file (also for a range parse_range leaves whole), 206 a range, 416 a range that
//       starts at or past the end;
//   404 no file of the library (undecodable or non-UTF-8 path, a ".." component, a path that resolves
//       outside the library folder, a folder, nothing there);
//   500 the library folder cannot be made, the file cannot be opened.
// Error answers carry no body. With `kept` (the connection's), the file opened is kept there, and a
// later request of the same path on the same connection is served from it while it is still a
// regular file with a name, without resolving the path again.
shell::MediaResponse handle_stream_request(const fs::path& app_data_dir, std::string_view path,
                                           const std::optional<std::string>& range,
                                           shell::KeptFile* kept = nullptr);

// The handler the media server calls, for the library in `app_data_dir`.
shell::StreamHandler stream_handler(fs::path app_data_dir);

}  // namespace orvel::music
