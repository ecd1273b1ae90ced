#include "install/diagnostics.h"

#include <cstdio>
#include <string>

namespace orvel::install {

void say(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void say_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    say(line);
}

}  // namespace orvel::install
