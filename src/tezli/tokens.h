#pragma once
// The first stage of reading a script: numbered, indented lines of tokens.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace orvel::tezli {

// The order is the kind's number.
enum class TokKind { Ident, Num, Str, Assign, EqEq, NotEq, Bang, Colon, LParen, RParen, Dot, DotDot, Comma };

struct Tok {
    TokKind kind;
    std::string text;  // for Ident, Num and Str only

    bool is(TokKind k) const { return kind == k; }
    bool is_word(std::string_view word) const { return kind == TokKind::Ident && text == word; }
};

// One line that holds at least one token.
struct LineToks {
    std::vector<Tok> toks;   // never empty
    std::size_t indent = 0;  // leading spaces and tabs, each counting 1
    std::size_t line = 0;    // the line's number in the script, from 1
};

// "第 N 行：MESSAGE", the form of every error a script can cause while it is read.
std::string line_error(std::size_t line, std::string_view message);

// Cuts the script into lines, drops blank and comment lines and tokenizes the rest; the first
// unclosed string or unknown character fails the whole script.
Result<std::vector<LineToks>> tokenize(std::string_view script);

// A Num token's digits as a float, truncated toward zero into 64 bits with saturation; none for
// every other kind.
std::optional<std::int64_t> as_num_i64(const Tok& tok);

// Digits read as a 64-bit float (a run too long for the float gives infinity).
double digits_to_f64(const std::string& digits);
// Truncation toward zero with saturation at both ends of the signed 64-bit range.
std::int64_t saturating_i64(double value);

}  // namespace orvel::tezli
