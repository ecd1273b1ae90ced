#include <gtest/gtest.h>

#include "platform/version_order.h"

namespace orvel {
namespace {

using versions::WhereOneEnds;
using Numbers = std::vector<int>;

TEST(VersionNumbers, TheTwoReadings) {
    // Dotted: a segment with anything but digits (after one sign) counts for nothing.
    EXPECT_EQ(versions::dotted_numbers("1.20.1-47.2.0"), (Numbers{1, 20, 2, 0}));
    EXPECT_EQ(versions::dotted_numbers("+1.-2. 3.2147483648"), (Numbers{1, -2}));
    // Digit runs: every run, a run past 32 bits dropped, no signs.
    EXPECT_EQ(versions::digit_runs("v1.0 beta 3"), (Numbers{1, 0, 3}));
    EXPECT_EQ(versions::digit_runs("1.0.0-beta.3"), (Numbers{1, 0, 0, 3}));
    EXPECT_EQ(versions::digit_runs("007x99999999999y2"), (Numbers{7, 2}));
}

TEST(VersionNumbers, WhereOneListEnds) {
    struct Case {
        Numbers a, b;
        int shorter_is_less, missing_counts_zero;
    } cases[] = {
        {{1, 20}, {1, 20, 0}, -1, 0},
        {{1, 20}, {1, 20, 0, 1}, -1, -1},
        {{1, 20}, {1, 20, 0, -1}, -1, 1},  // a negative number after the end is below the missing zero
        {{1, 10}, {1, 9, 5}, 1, 1},
        {{}, {}, 0, 0},
    };
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(versions::compare_numbers(c.a, c.b, WhereOneEnds::shorter_is_less)), c.shorter_is_less);
        EXPECT_EQ(sign(versions::compare_numbers(c.b, c.a, WhereOneEnds::shorter_is_less)), -c.shorter_is_less);
        EXPECT_EQ(sign(versions::compare_numbers(c.a, c.b, WhereOneEnds::missing_counts_zero)), c.missing_counts_zero);
        EXPECT_EQ(sign(versions::compare_numbers(c.b, c.a, WhereOneEnds::missing_counts_zero)), -c.missing_counts_zero);
    }
}

}  // namespace
}  // namespace orvel
