#pragma once
// The `stream` answers: files of the music library with their media type and HTTP byte ranges, behind
// the shell's loopback media server (the web view plays media only from http sources). The body is
// the open file itself, which the server sends in pieces, so a 4 GB video costs one buffer.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/media_server.h"

namespace orvel::music {

namespace fs = std::filesystem;

// The range a Range header asks for in a file of `size` bytes, by the library's rules: one range
// "bytes=first-last", "bytes=first-" or "bytes=-suffix" (lower-case unit, numbers of digits with an
// optional "+"). Anything else, a list of ranges, a reversed range, a suffix longer than the file, and
// any range of an empty file are answered whole; a well-formed range that starts at or past the end,
// or a suffix of 0, cannot be satisfied.
shell::RangeAnswer parse_range(const std::optional<std::string>& range, std::uint64_t size);

// Content-Type by the file's extension (ASCII letters in lower case).
std::string stream_content_type(const fs::path& path);

// One request: `path` is what follows "/stream" in the address, still percent-encoded.
//   200 the whole file, 206 a range, 416 a range past the end;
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
