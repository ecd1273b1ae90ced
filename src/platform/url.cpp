#include "platform/url.h"

#include <cctype>

#include "platform/text.h"

namespace orvel::url {

namespace {

bool is_scheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::optional<Address> parse_address(std::string_view text) {
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || !is_scheme(text.substr(0, colon))) return std::nullopt;
    Address out;
    out.scheme = ascii_lower(text.substr(0, colon));
    std::string_view authority = text.substr(colon + 3);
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

bool is_https(std::string_view address) {
    const auto parsed = parse_address(address);
    return parsed && parsed->scheme == "https";
}

bool is_web_address(std::string_view address) {
    const auto parsed = parse_address(address);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

}  // namespace orvel::url
