#include "platform/version_order.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/text.h"

namespace orvel::versions {

std::optional<int> segment_number(std::string_view segment) {
    std::size_t at = 0;
    bool negative = false;
    if (!segment.empty() && (segment[0] == '+' || segment[0] == '-')) {
        negative = segment[0] == '-';
        at = 1;
    }
    if (at == segment.size()) return std::nullopt;
    std::int64_t value = 0;
    const std::int64_t bound = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : std::numeric_limits<int>::max();
    for (; at < segment.size(); ++at) {
        char c = segment[at];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > bound) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

std::vector<int> dotted_numbers(std::string_view text) {
    std::vector<int> numbers;
    for (auto segment : split_on(text, '.'))
        if (auto value = segment_number(segment)) numbers.push_back(*value);
    return numbers;
}

std::vector<int> digit_runs(std::string_view text) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] < '0' || text[at] > '9') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (auto value = segment_number(text.substr(at, end - at))) numbers.push_back(*value);
        at = end;
    }
    return numbers;
}

int compare_numbers(const std::vector<int>& a, const std::vector<int>& b, WhereOneEnds rule) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a.size() == b.size()) return 0;
    if (rule == WhereOneEnds::shorter_is_less) return a.size() < b.size() ? -1 : 1;
    // The longer list decides by its first number that is not zero.
    const auto& longer = a.size() > b.size() ? a : b;
    const int sign = a.size() > b.size() ? 1 : -1;
    for (std::size_t i = common; i < longer.size(); ++i)
        if (longer[i] != 0) return longer[i] > 0 ? sign : -sign;
    return 0;
}

}  // namespace orvel::versions
