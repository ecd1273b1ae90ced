#pragma once
// A GoogleTest parameter name from a case's readable name: every character that is not a letter or
// a digit becomes '_', since the test runner allows nothing else there.
#include <cctype>
#include <string>

namespace orvel::testing {

inline std::string sanitize(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace orvel::testing
