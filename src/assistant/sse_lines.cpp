#include "assistant/sse_lines.h"

#include "platform/text.h"

namespace orvel::assistant {

bool SseLines::feed(std::string_view chunk, const LineSink& sink) {
    if (stopped_) return false;
    // A line feed byte never occurs inside a multi-byte UTF-8 character, so cutting the bytes at line
    // feeds and decoding each line whole is the same as decoding the body as one stream.
    std::size_t start = 0;
    for (std::size_t at = chunk.find('\n'); at != std::string_view::npos; at = chunk.find('\n', start)) {
        std::string line;
        if (pending_.empty()) {
            line = utf8_lossy(chunk.substr(start, at - start));
        } else {
            pending_.append(chunk.substr(start, at - start));
            line = utf8_lossy(pending_);
            pending_.clear();
        }
        start = at + 1;
        if (!sink(trim_space(line))) {
            stopped_ = true;
            pending_.clear();
            return false;
        }
    }
    pending_.append(chunk.substr(start));
    return true;
}

std::optional<std::string_view> sse_data(std::string_view line) {
    line = trim_space(line);
    if (!line.starts_with("data:")) return std::nullopt;
    return trim_space(line.substr(5));
}

}  // namespace orvel::assistant
