#pragma once
// Diagnostic text for whoever reads the program's standard error. Subsystems take a sink instead of
// writing to the process's stream themselves, so a test hands in a buffer and reads what was said.
#include <string_view>

namespace orvel {

class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    // `text` as it stands, in one piece: lines of parallel work never interleave. Safe from any thread.
    virtual void say(std::string_view text) = 0;
    // The same with a line feed added.
    void say_line(std::string_view text);
};

// The process's standard error.
Diagnostics& standard_error();

}  // namespace orvel
