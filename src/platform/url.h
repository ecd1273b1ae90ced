#pragma once
// The one reader of an address's head ("scheme:" and "//[userinfo@]host[:port]...") and the rules
// built on it, so that every part of the launcher answers alike which scheme and host an address
// names, whether that host is this machine and whether the address is https; and the one percent
// encoding and decoding of address pieces.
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

// The scheme the text begins with, as written: the text before its first ":" when that is a letter
// followed by letters, digits, "+", "-" or "." (ASCII only); none otherwise ("", ":x", "1a:b",
// "a b:c", a text without a colon).
std::optional<std::string_view> scheme_of(std::string_view text);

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

// Every byte of `bytes` except ASCII letters, digits and "-", ".", "_", "~" (what RFC 3986 leaves
// unreserved) written as "%" and two upper-case hexadecimal digits. Nothing is taken for an escape
// already made: "%" becomes "%25".
std::string percent_encode(std::string_view bytes);

// "%XX" (hexadecimal digits of either case) as the byte it names; every other byte as it stands.
// None for a "%" without two hexadecimal digits after it, or for a NUL byte (written or decoded),
// which no name or path holds.
std::optional<std::string> percent_decode(std::string_view text);

// The same where a "%" without two hexadecimal digits after it stays as written and a NUL byte is
// kept: for a path that is only looked up, never opened (the page's own files).
std::string percent_decode_lenient(std::string_view text);

}  // namespace orvel::url
