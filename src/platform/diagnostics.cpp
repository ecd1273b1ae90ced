#include "platform/diagnostics.h"

#include <cstdio>
#include <string>

namespace orvel {

namespace {

struct StandardError final : Diagnostics {
    // One fwrite under the stream's own lock, so pieces of concurrent callers never interleave.
    void say(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
};

}  // namespace

void Diagnostics::say_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    say(line);
}

Diagnostics& standard_error() {
    static StandardError sink;
    return sink;
}

}  // namespace orvel
