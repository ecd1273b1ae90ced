#include "assistant/text.h"

#include "platform/text.h"

namespace orvel::assistant {

namespace {

// A byte that starts a character (not a continuation byte 10xxxxxx).
bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if (starts_char(c)) ++count;
    return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!starts_char(text[at])) continue;
        if (seen == count) return text.substr(0, at);
        ++seen;
    }
    return text;
}

std::string truncate_str(std::string_view text, std::size_t count) {
    const std::string whole = utf8_lossy(text);
    if (char_count(whole) <= count) return whole;
    return std::string(first_chars(whole, count)) + "…";
}

std::string hide_secret(std::string text, std::string_view secret) {
    if (secret.size() < 8) return text;
    return replace_all(std::move(text), secret, "***");
}

std::string_view without_trailing_slashes(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return base;
}

}  // namespace orvel::assistant
