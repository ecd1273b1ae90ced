#include <gtest/gtest.h>

#include "launch/text.h"

namespace orvel::launch {
namespace {

TEST(LaunchText, UnicodeWhiteSpaceAndUtf8) {
    EXPECT_EQ(trim_space("\u3000\u00a0 Steve\t\u2003"), "Steve");
    EXPECT_EQ(trim_space("玩家\u3000"), "玩家");
    EXPECT_EQ(trim_space("\xff "), "\xff");  // invalid bytes are kept, not trimmed away
    EXPECT_EQ(split_space(" -Da=1\u3000-Db=2\n\t-Dc "), (std::vector<std::string>{"-Da=1", "-Db=2", "-Dc"}));
    EXPECT_TRUE(split_space(" \u2028 ").empty());
    EXPECT_EQ(lossy_utf8("a\xff" "b\xe6\x96"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");  // a cut-short sequence is one
    EXPECT_TRUE(is_valid_utf8("模组"));
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a UTF-16 surrogate
    // Bytes that never begin a sequence, even when continuation bytes follow them.
    for (const char* invalid : {"\xf5\x80\x80\x80", "\xf8\x80\x80", "\xff\xbf\xbf", "\xc1\xbf", "\x80"})
        EXPECT_FALSE(is_valid_utf8(invalid)) << ::testing::PrintToString(std::string(invalid));
    EXPECT_EQ(lossy_utf8("\xff\xbf\xbf"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvel::launch
