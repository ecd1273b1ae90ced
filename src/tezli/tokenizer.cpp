#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "platform/text.h"
#include "tezli/text.h"
#include "tezli/tokens.h"

namespace orvel::tezli {

std::string line_error(std::size_t line, std::string_view message) { return fmt::format("第 {} 行：{}", line, message); }

double digits_to_f64(const std::string& digits) { return std::strtod(digits.c_str(), nullptr); }

std::int64_t saturating_i64(double value) {
    constexpr double two_to_63 = 9223372036854775808.0;
    if (std::isnan(value)) return 0;
    if (value >= two_to_63) return std::numeric_limits<std::int64_t>::max();
    if (value < -two_to_63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> as_num_i64(const Tok& tok) {
    if (tok.kind != TokKind::Num) return std::nullopt;
    return saturating_i64(digits_to_f64(tok.text));
}

namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Tokenizes one line's text after its indentation, already trimmed at its end.
Result<std::vector<Tok>> tokenize_line(std::string_view text, std::size_t line) {
    std::vector<Tok> toks;
    std::size_t pos = 0;
    const auto peek = [&](char c) { return pos < text.size() && text[pos] == c; };
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_char(text, pos);
        switch (c) {
        case '"':
        case '\'': {
            const auto close = text.find(static_cast<char>(c), pos);
            if (close == std::string_view::npos) return fail(line_error(line, "字符串没有闭合引号"));
            toks.push_back({TokKind::Str, std::string(text.substr(pos, close - pos))});
            pos = close + 1;
            continue;
        }
        case ':': toks.push_back({TokKind::Colon, {}}); continue;
        case '(': toks.push_back({TokKind::LParen, {}}); continue;
        case ')': toks.push_back({TokKind::RParen, {}}); continue;
        case ',': toks.push_back({TokKind::Comma, {}}); continue;
        case '.':
            if (peek('.')) ++pos, toks.push_back({TokKind::DotDot, {}});
            else toks.push_back({TokKind::Dot, {}});
            continue;
        case '!':
            if (peek('=')) ++pos, toks.push_back({TokKind::NotEq, {}});
            else toks.push_back({TokKind::Bang, {}});
            continue;
        case '=':
            if (peek('=')) ++pos, toks.push_back({TokKind::EqEq, {}});
            else toks.push_back({TokKind::Assign, {}});
            continue;
        case '#': return toks;
        case '/':
            if (peek('/')) return toks;
            return fail(line_error(line, fmt::format("无法识别的字符 '{}'", utf8(c))));
        default: break;
        }
        if (is_ascii_digit(c)) {
            while (pos < text.size() && is_ascii_digit(static_cast<unsigned char>(text[pos]))) ++pos;
            toks.push_back({TokKind::Num, std::string(text.substr(start, pos - start))});
        } else if (is_name_char(c)) {
            std::size_t end = pos;
            while (end < text.size()) {
                std::size_t next = end;
                if (!is_name_char(next_char(text, next))) break;
                end = next;
            }
            pos = end;
            toks.push_back({TokKind::Ident, std::string(text.substr(start, pos - start))});
        } else if (!is_unicode_space(c)) {
            return fail(line_error(line, fmt::format("无法识别的字符 '{}'", utf8(c))));
        }
    }
    return toks;
}

}  // namespace

Result<std::vector<LineToks>> tokenize(std::string_view script) {
    std::vector<LineToks> lines;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < script.size()) {
        auto end = script.find('\n', start);
        std::string_view raw = script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? script.size() : end + 1;
        ++number;
        if (end != std::string_view::npos && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        std::size_t indent = 0;
        while (indent < raw.size() && (raw[indent] == ' ' || raw[indent] == '\t')) ++indent;
        const auto rest = trim_white_space_end(raw.substr(indent));
        if (rest.empty()) continue;
        ORVEL_TRY(toks, tokenize_line(rest, number));
        if (toks.empty()) continue;
        lines.push_back({std::move(toks), indent, number});
    }
    return lines;
}

}  // namespace orvel::tezli
