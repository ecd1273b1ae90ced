#include "platform/text.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace orvel {

namespace {

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence at `at`, and whether it is well formed. An ill-formed one is reported
// with the length of its maximal subpart (the lead byte and the continuation bytes that still fit),
// the unit that one U+FFFD replaces.
std::pair<std::size_t, bool> utf8_sequence(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf;  // the range of the first continuation byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {k, false};
        unsigned char c = byte(at + k);
        bool fits = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xbf);
        if (!fits) return {k, false};
    }
    return {length, true};
}

// Length of the white-space character starting at `at`, or 0.
std::size_t space_at(std::string_view text, std::size_t at) {
    auto decoded = utf8_char_at(text, at);
    return decoded && is_unicode_space(decoded->code) ? decoded->length : 0;
}

}  // namespace

std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t at) {
    auto [length, ok] = utf8_sequence(text, at);
    if (!ok) return std::nullopt;
    auto lead = static_cast<unsigned char>(text[at]);
    char32_t code = length == 1 ? lead : lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return Utf8Char{code, length};
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = lower_char(c);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_char(x) == lower_char(y); });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\0': out += "\\0"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        out += fmt::format("\\u{{{:x}}}", c);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        // A well-formed multi-byte character is kept; any other byte is shown by its value.
        std::size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool well_formed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; well_formed && k < length; ++k)
            well_formed = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (well_formed) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += fmt::format("\\x{:02X}", c);
            ++i;
        }
    }
    out += "\"";
    return out;
}

std::string_view trim_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t n = space_at(text, start);
        if (n == 0) break;
        start += n;
    }
    text.remove_prefix(start);
    // From the end: step back over continuation bytes to the start of the last character.
    while (!text.empty()) {
        std::size_t at = text.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 && text.size() - at < 4) --at;
        std::size_t n = space_at(text, at);
        if (n == 0 || at + n != text.size()) break;
        text.remove_suffix(n);
    }
    return text;
}

std::vector<std::string> split_space(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t at = 0, piece_start = 0;
    bool in_piece = false;
    while (at < text.size()) {
        std::size_t n = space_at(text, at);
        if (n > 0) {
            if (in_piece) pieces.emplace_back(text.substr(piece_start, at - piece_start));
            in_piece = false;
            at += n;
        } else {
            if (!in_piece) piece_start = at;
            in_piece = true;
            ++at;
        }
    }
    if (in_piece) pieces.emplace_back(text.substr(piece_start));
    return pieces;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto [length, ok] = utf8_sequence(text, at);
        if (!ok) return false;
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // A run of ASCII (most of any path or name) is copied at once, without decoding.
        std::size_t ascii = at;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        if (ascii > at) {
            out.append(text.substr(at, ascii - at));
            at = ascii;
            continue;
        }
        auto [length, ok] = utf8_sequence(text, at);
        if (ok) {
            out.append(text.substr(at, length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        at += length;
    }
    return out;
}

std::vector<std::string_view> split_on(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::vector<std::string_view> split_lines(std::string_view text) {
    auto lines = split_on(text, '\n');
    if (lines.back().empty()) lines.pop_back();
    for (auto& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1);
    return lines;
}

std::string_view trim(std::string_view text, std::string_view chars) {
    const auto first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

}  // namespace orvel
