#include "tezli/text.h"

#include <unicode/uchar.h>

#include "platform/text.h"

namespace orvel::tezli {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

}  // namespace

char32_t next_char(std::string_view text, std::size_t& pos) {
    if (const auto c = utf8_char_at(text, pos)) {
        pos += c->length;
        return c->code;
    }
    ++pos;
    return REPLACEMENT;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool is_name_char(char32_t c) {
    if (c == '_' || c == '-') return true;
    // ASCII, which nearly every script is written in, without a look-up in the character tables:
    // there the letters are the alphabetic characters and the digits the only numbers.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const auto ch = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(ch, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(ch);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_white_space_end(std::string_view text) {
    // Walk forwards (UTF-8 cannot be decoded backwards safely) and remember where the last
    // non-space character ended.
    std::size_t pos = 0;
    std::size_t end = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {  // ASCII needs no decoding
            ++pos;
            if (!is_unicode_space(byte)) end = pos;
            continue;
        }
        const char32_t c = next_char(text, pos);
        if (!is_unicode_space(c)) end = pos;
    }
    return text.substr(0, end);
}

}  // namespace orvel::tezli
