/*
 * Finds white space in UTF-8 text by decoding whole characters rather than comparing bytes. Both
 * public functions ask space_at, which answers with the byte length of a white-space character or
 * 0, and advance by that length. Ill-formed bytes decode to nothing and therefore count as
 * ordinary text. trim_space returns a view into the caller's text, which must outlive it, while
 * split_space returns copies.
 */
#include "main/unicode_space.h"

#include <cstdint>
#include <optional>

namespace orvel {

namespace {

struct Decoded {
    char32_t code;
    std::size_t length;
};

// One UTF-8 sequence starting at `at`; none when it is not well formed.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
    // numbers.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return Decoded{lead, 1};
    // Bytes 0x80-0xC1 and 0xF5-0xFF never begin a sequence.
    std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                                                        : 0;
    // This bound lets the loop below read the continuation bytes without further checks.
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte; each later byte adds six. E3 80 80 runs 0x3, 0xC0,
    // 0x3000, the ideographic space.
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. Overlong two-byte forms need no
    // test, as the leads C0 and C1 were refused above.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Decoded{code, length};
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character starting at `at`, or 0.
std::size_t space_at(std::string_view text, std::size_t at) {
    // `at` must be less than the text's size, since the lead byte is read unchecked.
    auto decoded = decode_at(text, at);
    return decoded && is_space(decoded->code) ? decoded->length : 0;
}

}  // namespace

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
        // The step back covers at most three bytes, because a UTF-8 character has no more than
        // four.
        std::size_t at = text.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 && text.size() - at < 4) --at;
        std::size_t n = space_at(text, at);
        // The character must also end exactly at the end of the text. In a space followed by a
        // stray 0x80, the step back finds the space, but 0 + 1 is not 2, so both bytes stay.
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
            // Going on by single bytes is enough: a continuation byte never begins a sequence, so
            // the inside of a character cannot be taken for white space.
            ++at;
        }
    }
    // A piece that runs to the end has no white space after it to close it.
    if (in_piece) pieces.emplace_back(text.substr(piece_start));
    return pieces;
}

}  // namespace orvel
