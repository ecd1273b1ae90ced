#pragma once
// The one reader of an address's head ("scheme://[userinfo@]host[:port]...") and the rules built on
// it, so that every part of the launcher answers alike which host an address names, whether that host
// is this machine and whether the address is https.
#include <optional>
#include <string>
#include <string_view>

namespace orvel::url {

struct Address {
    std::string scheme;               // lower case
    bool has_userinfo = false;        // a "user@" before the host, which hides the real host from a reader
    std::string host;                 // as written; an IPv6 literal keeps its brackets
    std::optional<std::string> port;  // the digits after the host's colon (possibly none); absent without a colon
};

// None when the text has no scheme (a letter, then letters, digits, "+", "-" or "."), no "://" after
// it, an empty host, an IPv6 literal without its closing bracket, or a port of anything but digits.
std::optional<Address> parse_address(std::string_view text);

// "localhost" in any letter case, "[::1]" (or "::1"), or an address of 127.0.0.0/8 written as four
// decimal numbers.
bool is_loopback_host(std::string_view host);

// An address of scheme http (any letter case), without userinfo, whose host is this machine.
bool is_loopback_http(std::string_view address);

// An address parse_address reads, of scheme https (any letter case): "https://" and a host.
bool is_https(std::string_view address);

// The same for http or https: an address a download can fetch.
bool is_web_address(std::string_view address);

}  // namespace orvel::url
