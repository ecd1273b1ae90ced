#include <gtest/gtest.h>

#include "assistant/text.h"
#include "support/case_name.h"

namespace orvel::testing {
namespace {

struct Cut {
    const char* name;
    std::string text;
    std::size_t count;
    std::string expected;
};

class TruncateStr : public ::testing::TestWithParam<Cut> {};

TEST_P(TruncateStr, CutsByCharacters) {
    EXPECT_EQ(assistant::truncate_str(GetParam().text, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TruncateStr,
                         ::testing::Values(Cut{"exactly n", "abcde", 5, "abcde"},
                                           Cut{"n plus one", "abcdef", 5, "abcde…"},
                                           Cut{"chinese by characters", "红石粉与中继器", 2, "红石…"},
                                           Cut{"mixed widths", "a红b石", 3, "a红b…"},
                                           Cut{"zero", "x", 0, "…"},
                                           Cut{"bad bytes read as replacement", "a\xFF" "b", 2, "a\xEF\xBF\xBD…"}),
                         [](const auto& info) { return sanitize(info.param.name); });

TEST(HideSecret, EchoedKeysAreHiddenShortTextsAreNot) {
    EXPECT_EQ(assistant::hide_secret("Incorrect API key provided: sk-abcdefgh1234.", "sk-abcdefgh1234"),
              "Incorrect API key provided: ***.");
    // A key of blanks passes the key check; hiding every blank would garble the service's message.
    EXPECT_EQ(assistant::hide_secret("bad request body", "   "), "bad request body");
}

}  // namespace
}  // namespace orvel::testing
