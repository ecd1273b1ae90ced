#pragma once
// The leading dotted numbers of a library's version, which is all that the launch compares of it.
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvel::version {

// "2.8.1" is 2, 8, 1; "2.0-beta9" is 2, 0; "1.12" is 1, 12. Compared as lists, a shorter prefix is
// the smaller.
inline std::vector<std::uint32_t> leading_version_numbers(std::string_view text) {
    std::vector<std::uint32_t> numbers;
    while (!text.empty()) {
        std::uint32_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data()) break;
        numbers.push_back(value);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty() || text.front() != '.') break;
        text.remove_prefix(1);
    }
    return numbers;
}

}  // namespace orvel::version
