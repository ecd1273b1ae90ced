#pragma once
// Server-sent events as the chat services stream them: the body is cut into lines at line feeds as
// the bytes arrive, so a line (and a character) split across network reads is joined first; each
// complete line is decoded as UTF-8 (bad bytes become U+FFFD) and trimmed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::assistant {

class SseLines {
public:
    // Called with each complete line; false stops taking lines for good.
    using LineSink = std::function<bool(std::string_view line)>;

    // Hands every line this chunk completes to `sink`; false once the sink has stopped. What follows
    // the last line feed waits for the next chunk (a line never completed is dropped).
    bool feed(std::string_view chunk, const LineSink& sink);

private:
    std::string pending_;  // bytes after the last line feed seen
    bool stopped_ = false;
};

// The payload of a data line ("data:" and the rest, trimmed), or none for any other line.
std::optional<std::string_view> sse_data(std::string_view line);

}  // namespace orvel::assistant
