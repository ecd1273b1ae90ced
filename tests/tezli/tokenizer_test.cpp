/*
 * Checks the path from script text to tokens: decoding single characters, splitting lines into
 * tokens, and reading a number token as an integer. Table cases pass one line through `tokenize`
 * and compare the result as text rendered by `describe`, so an expectation reads like the token
 * list itself. The other tests look at what that text leaves out: indentation, line numbers, exact
 * error messages and raw string bytes. No parser or runtime is involved, and the tests share no
 * state.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tezli/text.h"
#include "tezli/tokens.h"

namespace orvel::tezli {
namespace {

using K = TokKind;

// Kinds and texts of one line, written compactly: "Ident(a) EqEq Ident(b)".
std::string describe(const std::vector<Tok>& toks) {
    // Indexed by the numeric value of `TokKind`, so the order must follow the enum. A kind added
    // there without a name here would shift the names or read past the end.
    static const char* names[] = {"Ident", "Num", "Str", "Assign", "EqEq", "NotEq", "Bang",
                                  "Colon", "LParen", "RParen", "Dot", "DotDot", "Comma"};
    std::string out;
    for (const auto& t : toks) {
        if (!out.empty()) out += ' ';
        out += names[static_cast<int>(t.kind)];
        // Only these kinds show their text, and they show it even when empty: `''` becomes
        // "Str()".
        if (t.kind == K::Ident || t.kind == K::Num || t.kind == K::Str) out += "(" + t.text + ")";
    }
    return out;
}

// Each malformed byte reads as one U+FFFD and the reading moves on by that byte alone, so a name
// after a cut-short character is still read whole.
TEST(NextChar, AMalformedSequenceIsOneReplacementPerByte) {
    // E6 A8 begins a three-byte character that C3 cuts short, giving two replacements. C3 A9 is
    // U+00E9 and F0 9F 8E AE is U+1F3AE. C0 80 is an overlong form, so each of its bytes is
    // replaced too.
    const std::string text = "a\xE6\xA8\xC3\xA9\xF0\x9F\x8E\xAE\xC0\x80z";
    std::vector<std::uint32_t> read;
    // `next_char` moves `pos` itself, so the loop ends only because each call consumes at least
    // one byte.
    for (std::size_t pos = 0; pos < text.size();) read.push_back(static_cast<std::uint32_t>(next_char(text, pos)));
    EXPECT_EQ(read, (std::vector<std::uint32_t>{'a', 0xFFFD, 0xFFFD, 0xE9, 0x1F3AE, 0xFFFD, 0xFFFD, 'z'}));
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
    const char* name;
    std::string line, tokens;
};

class Tokens : public ::testing::TestWithParam<Case> {};

TEST_P(Tokens, OfOneLine) {
    auto lines = tokenize(GetParam().line);
    ASSERT_TRUE(lines) << lines.error().message;
    // Cases must yield a single line; this also shows that a lone CR separates tokens without
    // ending the line.
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ(describe(lines->front().toks), GetParam().tokens);
}

// Numbers are digits only, so "1.0" is Num Dot Num, while the two dots of "1..10" stay one DotDot.
// A minus belongs to a name, which makes "-5" an Ident.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokens,
    ::testing::Values(
        Case{"version_number", "version: 1.0", "Ident(version) Colon Num(1) Dot Num(0)"},
        Case{"range_header", "for i in 1..10:", "Ident(for) Ident(i) Ident(in) Num(1) DotDot Num(10) Colon"},
        Case{"eqeq_without_spaces", "a==b", "Ident(a) EqEq Ident(b)"},
        Case{"two_assigns", "a = = b", "Ident(a) Assign Assign Ident(b)"},
        Case{"noteq", "a!=b", "Ident(a) NotEq Ident(b)"},
        Case{"bang_then_assign", "! =", "Bang Assign"},
        Case{"minus_is_a_name", "-5 a-b", "Ident(-5) Ident(a-b)"},
        Case{"digits_then_letters", "2x", "Num(2) Ident(x)"},
        Case{"chinese_and_underscore", "按钮1 _x2", "Ident(按钮1) Ident(_x2)"},
        Case{"superscript_and_roman", "x² Ⅳ", "Ident(x²) Ident(Ⅳ)"},
        Case{"hash_in_string", "'a # b' \"it's\" 'say \"hi\"'", "Str(a # b) Str(it's) Str(say \"hi\")"},
        Case{"empty_string", "''", "Str()"},
        Case{"hash_comment", "x = 5 # set x", "Ident(x) Assign Num(5)"},
        Case{"slash_comment", "x = 5 // set x", "Ident(x) Assign Num(5)"},
        Case{"ideographic_and_nbsp", "a\u3000b\u00a0c", "Ident(a) Ident(b) Ident(c)"},
        Case{"lone_cr_separates", "a\rb", "Ident(a) Ident(b)"},
        Case{"punctuation", "(a, b).c", "LParen Ident(a) Comma Ident(b) RParen Dot Ident(c)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenize, CountsIndentAndLineNumbers) {
    auto lines = tokenize("\n# comment\n\nfirst\n\tone\n one\n\t    five\n  # only a comment\nlast\r\n");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 5u);
    EXPECT_EQ((*lines)[0].line, 4u);
    EXPECT_EQ((*lines)[0].indent, 0u);
    EXPECT_EQ((*lines)[1].indent, 1u);
    EXPECT_EQ((*lines)[2].indent, 1u);
    EXPECT_EQ((*lines)[3].indent, 5u);
    EXPECT_EQ((*lines)[4].line, 9u);
    EXPECT_EQ(describe((*lines)[4].toks), "Ident(last)");
}

TEST(Tokenize, EmptyAndCommentOnlyScriptsHaveNoLines) {
    for (const char* script : {"", "\n\n", "# a\n// b\n   \n"}) {
        auto lines = tokenize(script);
        ASSERT_TRUE(lines);
        EXPECT_TRUE(lines->empty()) << script;
    }
}

TEST(Tokenize, FailuresNameTheLineAndStopThere) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n'open\n'", "第 3 行：字符串没有闭合引号"},
        {"a /", "第 1 行：无法识别的字符 '/'"},
        {"x（1）", "第 1 行：无法识别的字符 '（'"},
        {"\xEF\xBB\xBFname", "第 1 行：无法识别的字符 '\xEF\xBB\xBF'"},
        {"ok\n\xFF", "第 2 行：无法识别的字符 '\xEF\xBF\xBD'"},
    };
    for (const auto& [script, error] : cases) {
        auto lines = tokenize(script);
        ASSERT_FALSE(lines) << script;
        EXPECT_EQ(lines.error().message, error);
    }
}

// Outside quotes FF is an error, but inside them it passes through without replacement, so a
// token's text may be invalid UTF-8.
TEST(Tokenize, StringsKeepTheirBytesUnchanged) {
    auto lines = tokenize("'\xFF\xFE'");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front().toks.front().text, "\xFF\xFE");
}

// Values too large for the integer are clamped, even 400 nines, which exceed a double's range.
// Near 1.2e16 doubles lie 2 apart, so the odd 12345678901234567 falls between two and rounds to
// the one ending in 568.
TEST(AsNumI64, ReadsDigitsAsAFloatWithSaturation) {
    EXPECT_EQ(as_num_i64({K::Num, "42"}), 42);
    EXPECT_EQ(as_num_i64({K::Num, "007"}), 7);
    EXPECT_EQ(as_num_i64({K::Num, "99999999999999999999"}), INT64_MAX);
    EXPECT_EQ(as_num_i64({K::Num, std::string(400, '9')}), INT64_MAX);
    // Beyond the float's precision the last digit may change.
    EXPECT_EQ(as_num_i64({K::Num, "12345678901234567"}), 12345678901234568);
    // The kind decides, not the text: a quoted "5" is no number.
    EXPECT_EQ(as_num_i64({K::Str, "5"}), std::nullopt);
    EXPECT_EQ(as_num_i64({K::Ident, "x"}), std::nullopt);
}

}  // namespace
}  // namespace orvel::tezli
