#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "platform/text.h"

namespace orvel {
namespace {

TEST(Text, UnicodeWhiteSpaceAndUtf8) {
    EXPECT_EQ(trim_space("\u3000\u00a0 Steve\t\u2003"), "Steve");
    EXPECT_EQ(trim_space("玩家\u3000"), "玩家");
    EXPECT_EQ(trim_space("\xff "), "\xff");  // invalid bytes are kept, not trimmed away
    EXPECT_EQ(split_space(" -Da=1\u3000-Db=2\n\t-Dc "), (std::vector<std::string>{"-Da=1", "-Db=2", "-Dc"}));
    EXPECT_TRUE(split_space(" \u2028 ").empty());
    EXPECT_EQ(utf8_lossy("a\xff" "b\xe6\x96"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");  // a cut-short sequence is one
    EXPECT_TRUE(is_valid_utf8("模组"));
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a UTF-16 surrogate
    // Bytes that never begin a sequence, even when continuation bytes follow them.
    for (const char* invalid : {"\xf5\x80\x80\x80", "\xf8\x80\x80", "\xff\xbf\xbf", "\xc1\xbf", "\x80"})
        EXPECT_FALSE(is_valid_utf8(invalid)) << ::testing::PrintToString(std::string(invalid));
    EXPECT_EQ(utf8_lossy("\xff\xbf\xbf"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(DebugQuoted, EscapesWhatDiagnosticsCannotShowPlainly) {
    EXPECT_EQ(debug_quoted("/home/a b/游戏"), "\"/home/a b/游戏\"");
    EXPECT_EQ(debug_quoted("a\"b\\c\nd\te"), "\"a\\\"b\\\\c\\nd\\te\"");
    EXPECT_EQ(debug_quoted("bad\xff\x01\xe6\xa8"), "\"bad\\xFF\\u{1}\\xE6\\xA8\"");
}

struct Utf8Case {
    const char* label;
    std::string text;
    std::string lossy;  // equal to text when it is valid
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndReplacesMaximalSubparts) {
    const auto& c = GetParam();
    EXPECT_EQ(is_valid_utf8(c.text), c.text == c.lossy);
    EXPECT_EQ(utf8_lossy(c.text), c.lossy);
}

#define R "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    ::testing::Values(Utf8Case{"ascii", "plain", "plain"}, Utf8Case{"chinese", "模组", "模组"},
                      Utf8Case{"four_bytes", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
                      Utf8Case{"lone_continuation", "a\x80" "b", "a" R "b"},
                      Utf8Case{"overlong", "\xC0\x80", R R},
                      Utf8Case{"surrogate", "\xED\xA0\x80", R R R},
                      Utf8Case{"past_max", "\xF4\x90\x80\x80", R R R R},
                      Utf8Case{"truncated_at_end", "ok\xE6\xA8", "ok" R},
                      Utf8Case{"truncated_before_ascii", "\xE6\xA8x", R "x"},
                      Utf8Case{"invalid_lead", "\xFF\xFE", R R}),
    [](const auto& info) { return std::string(info.param.label); });
#undef R

TEST(Utf8CharAt, DecodesOneWellFormedCharacterOrNone) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t at;
        std::optional<Utf8Char> expected;
    };
    const Case cases[] = {
        {"ascii", "ab", 1, Utf8Char{U'b', 1}},
        {"two bytes", "\xC3\xA9", 0, Utf8Char{0xE9, 2}},
        {"three bytes mid text", "a\xE6\xA8\xA1", 1, Utf8Char{0x6A21, 3}},
        {"four bytes", "\xF0\x9F\x8E\xAE", 0, Utf8Char{0x1F3AE, 4}},
        {"largest", "\xF4\x8F\xBF\xBF", 0, Utf8Char{0x10FFFF, 4}},
        {"ideographic space", "\xE3\x80\x80", 0, Utf8Char{0x3000, 3}},
        {"a continuation byte", "\xE6\xA8\xA1", 1, std::nullopt},
        {"cut short", "\xE6\xA8", 0, std::nullopt},
        {"overlong", "\xC0\x80", 0, std::nullopt},
        {"overlong three bytes", "\xE0\x80\x80", 0, std::nullopt},
        {"surrogate", "\xED\xA0\x80", 0, std::nullopt},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, std::nullopt},
        {"never a lead", "\xFF", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = utf8_char_at(c.text, c.at);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(static_cast<std::uint32_t>(got->code), static_cast<std::uint32_t>(c.expected->code)) << c.name;
        EXPECT_EQ(got->length, c.expected->length) << c.name;
    }
    for (char32_t space : {U'\t', U' ', U'\u0085', U'\u00A0', U'\u2007', U'\u3000'}) EXPECT_TRUE(is_unicode_space(space));
    for (char32_t other : {U'a', U'\u200B', U'\uFEFF', U'\u00AD'}) EXPECT_FALSE(is_unicode_space(other));
}

TEST(Text, SplitOnKeepsEmptyPiecesAndTrimTakesItsCharacters) {
    EXPECT_EQ(split_on("a::b", ':'), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(split_on("", ':'), (std::vector<std::string_view>{""}));
    EXPECT_EQ(trim(" \t\r\n x y \v\f"), "x y");
    EXPECT_EQ(trim(" \t bytes=0-1 \r", " \t"), "bytes=0-1 \r");  // HTTP's white space only
    EXPECT_EQ(trim(" \t "), "");
}

TEST(Text, SplitLinesDropsTheCarriageReturnsAndNoEmptyLastLine) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_lines("a\r\nb\nc\r"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(split_lines("a\r\r\n"), (Lines{"a\r"}));  // one "\r" belongs to the break
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("\n"), (Lines{""}));
}

}  // namespace
}  // namespace orvel
