#include "platform/url.h"

#include "platform/text.h"

namespace orvel::url {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one decoding loop; `strict` refuses what percent_decode refuses, else it is kept.
std::optional<std::string> decode(std::string_view text, bool strict) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            const int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                c = static_cast<char>(hi * 16 + lo);
                i += 2;
            } else if (strict) {
                return std::nullopt;
            }
        }
        if (strict && c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<std::string_view> scheme_of(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_letter(text.front())) return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!is_letter(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    return text.substr(0, colon);
}

std::optional<Address> parse_address(std::string_view text) {
    const auto scheme = scheme_of(text);
    if (!scheme || text.substr(scheme->size() + 1).substr(0, 2) != "//") return std::nullopt;
    Address out;
    out.scheme = ascii_lower(*scheme);
    std::string_view authority = text.substr(scheme->size() + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        out.has_userinfo = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return std::nullopt;
    out.host = std::string(host);
    std::string_view rest = authority.substr(host.size());
    if (!rest.empty()) {
        if (rest.front() != ':') return std::nullopt;
        rest.remove_prefix(1);
        for (char c : rest)
            if (c < '0' || c > '9') return std::nullopt;
        out.port = std::string(rest);
    }
    return out;
}

bool is_loopback_host(std::string_view host) {
    if (host == "[::1]" || host == "::1" || ascii_lower(host) == "localhost") return true;
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        auto end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        const auto part = host.substr(start, end - start);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

bool is_loopback_http(std::string_view address) {
    const auto parsed = parse_address(address);
    return parsed && parsed->scheme == "http" && !parsed->has_userinfo && (!parsed->port || !parsed->port->empty()) &&
           is_loopback_host(parsed->host);
}

std::string percent_encode(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_letter(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xf]);
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text) { return decode(text, true); }

std::string percent_decode_lenient(std::string_view text) { return *decode(text, false); }

bool is_https(std::string_view address) {
    const auto parsed = parse_address(address);
    return parsed && parsed->scheme == "https";
}

bool is_web_address(std::string_view address) {
    const auto parsed = parse_address(address);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

}  // namespace orvel::url
