#pragma once
// Version texts read as lists of numbers and ordered by them: one comparison with the two readings the
// launcher meets. A loader's version is dotted, and a segment with a suffix ("0-beta") is no number;
// the launcher's own version texts ("v1.0 beta 3") count every run of digits.
#include <optional>
#include <string_view>
#include <vector>

namespace orvel::versions {

// One dotted segment as a signed 32-bit integer: an optional leading '+' or '-', digits only, no
// overflow; anything else (empty, a suffix, white space) is no value.
std::optional<int> segment_number(std::string_view segment);

// The numbers of the dotted segments that are whole integers, in order; the others are skipped.
std::vector<int> dotted_numbers(std::string_view text);

// The runs of ASCII digits of `text`, each read as a signed 32-bit number; a run too large is dropped.
std::vector<int> digit_runs(std::string_view text);

// What decides when two lists agree until one of them ends.
enum class WhereOneEnds {
    shorter_is_less,      // 1.20 < 1.20.0
    missing_counts_zero,  // 1.0 == 1.0.0
};

// Position by position: <0, 0 or >0.
int compare_numbers(const std::vector<int>& a, const std::vector<int>& b, WhereOneEnds rule);

}  // namespace orvel::versions
