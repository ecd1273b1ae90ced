// The one address reader and its rules: every caller (the endpoint overrides, the proxy bypass, the
// update check, the window's origins, the download's referer, the opener) reads a scheme and a host
// the same way, and every address piece is encoded and decoded by one rule.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/url.h"

namespace orvel {
namespace {

struct ParseCase {
    const char* text;
    std::optional<url::Address> expected;
};

TEST(ParseAddress, SchemeUserinfoHostAndPort) {
    using url::Address;
    const ParseCase cases[] = {
        {"https://cdn.example.com/a/b?c", Address{"https", false, "cdn.example.com", std::nullopt}},
        {"HTTP://User@Host.Example:8443/x", Address{"http", true, "Host.Example", "8443"}},
        {"orvel://localhost@evil.example/", Address{"orvel", true, "evil.example", std::nullopt}},
        {"http://[::1]:9000/a", Address{"http", false, "[::1]", "9000"}},
        {"http://127.0.0.1:/", Address{"http", false, "127.0.0.1", ""}},
        {"http://a?b@c", Address{"http", false, "a", std::nullopt}},
        {"http://127.0.0.1:80x", std::nullopt},
        {"http://[::1/", std::nullopt},
        {"http:///path", std::nullopt},
        {"http://user@/", std::nullopt},
        {"1http://host", std::nullopt},
        {"mailto:a@b", std::nullopt},
        {"not an address", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = url::parse_address(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->scheme, c.expected->scheme);
        EXPECT_EQ(got->has_userinfo, c.expected->has_userinfo);
        EXPECT_EQ(got->host, c.expected->host);
        EXPECT_EQ(got->port, c.expected->port);
    }
}

TEST(Loopback, OneAnswerForEveryWayOfWritingAnAddress) {
    struct Case {
        const char* address;
        bool loopback_http;
    };
    const Case cases[] = {
        {"http://127.0.0.1:41234", true},   {"http://127.8.9.10/x", true},     {"http://localhost:8080/api", true},
        {"http://LOCALHOST/", true},        {"HTTP://LocalHost/", true},       {"http://[::1]:9/", true},
        {"http://127.1/", false},           {"http://127.0.0.256/", false},    {"http://1270.0.0.1", false},
        {"http://10.0.0.1:80", false},      {"http://127.0.0.1.example.org", false},
        {"http://localhost.example.org", false}, {"http://127.0.0.1@example.org/", false},
        {"http://user@127.0.0.1/", false},  {"http://127.0.0.1:/", false},     {"http://127.0.0.1:80x", false},
        {"https://127.0.0.1/", false},      {"ftp://127.0.0.1", false},        {"127.0.0.1:8080", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(url::is_loopback_http(c.address), c.loopback_http);
    }
    for (const char* host : {"localhost", "LOCALHOST", "[::1]", "::1", "127.0.0.1", "127.255.255.255"})
        EXPECT_TRUE(url::is_loopback_host(host)) << host;
    for (const char* host : {"127.1", "128.0.0.1", "127.0.0.1.", "127..0.1", "localhost.", "[::2]", ""})
        EXPECT_FALSE(url::is_loopback_host(host)) << host;
}

TEST(IsHttps, AnyLetterCaseAndAHost) {
    for (const char* address : {"https://login.example.org", "HTTPS://Login.Example.org/path", "https://[::1]:8443/x"})
        EXPECT_TRUE(url::is_https(address)) << address;
    // Something after the scheme is not enough: a host must stand there.
    for (const char* address : {"https://", "https:///x", "https://:443/x", "https://?q", "http://example.org",
                                " https://example.org"})
        EXPECT_FALSE(url::is_https(address)) << address;
}

TEST(IsWebAddress, HttpOrHttpsInAnyLetterCaseWithAHost) {
    for (const char* address : {"http://cdn.example.org/a.jar", "HTTPS://cdn.example.org", "Http://127.0.0.1:8080"})
        EXPECT_TRUE(url::is_web_address(address)) << address;
    for (const char* address : {"http://", "https://", "http://@", "https:///a.jar", "ftp://cdn.example.org",
                                "file:///etc/passwd", "cdn.example.org", " http://cdn.example.org",
                                "httpx://cdn.example.org"})
        EXPECT_FALSE(url::is_web_address(address)) << address;
}

TEST(SchemeOf, ALetterThenSchemeCharactersBeforeTheFirstColon) {
    struct Case {
        const char* text;
        std::optional<std::string_view> scheme;
    };
    const Case cases[] = {
        {"https://example.org", "https"},  {"HTTP://x", "HTTP"},       {"mailto:a@b", "mailto"},
        {"tel:+123", "tel"},               {"a+b-c.d9:rest", "a+b-c.d9"}, {"C:/Windows", "C"},
        {"about:blank", "about"},          {"x:", "x"},                {"a:b://c", "a"},
        {":no-scheme", std::nullopt},      {"1http://x", std::nullopt}, {"+a:b", std::nullopt},
        {"a b:c", std::nullopt},           {"a_b:c", std::nullopt},    {"\xC3\xA9t\xC3\xA9:x", std::nullopt},
        {"/home/a:b", std::nullopt},       {"no colon", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(url::scheme_of(c.text), c.scheme) << c.text;
}

TEST(PercentDecode, StrictRefusesBrokenEscapesAndNulLenientKeepsThem) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> strict;
        std::string lenient;
    };
    const Case cases[] = {
        {"plain", "/icons/my%20skin.png", "/icons/my skin.png", "/icons/my skin.png"},
        {"UTF-8 bytes", "/%E6%A8%A1", "/\xE6\xA8\xA1", "/\xE6\xA8\xA1"},
        {"either letter case", "%2f%2F", "//", "//"},
        {"what is no escape stays", "a+b~c", "a+b~c", "a+b~c"},
        {"not hexadecimal", "/bad%zz/%4", std::nullopt, "/bad%zz/%4"},
        {"cut short at the end", "a%4", std::nullopt, "a%4"},
        {"a lone percent sign", "%", std::nullopt, "%"},
        {"decoded NUL", "a%00b", std::nullopt, std::string("a\0b", 3)},
        {"written NUL", std::string("a\0b", 3), std::nullopt, std::string("a\0b", 3)},
        {"an escape decoded once", "%2525", "%25", "%25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url::percent_decode(c.text), c.strict) << c.name;
        EXPECT_EQ(url::percent_decode_lenient(c.text), c.lenient) << c.name;
    }
}

TEST(PercentEncode, WhatItWritesDecodesBackToTheSameBytes) {
    const std::string bytes = std::string("a b/%~\xE6\xA8\xA1\x01", 10) + std::string(1, '\0');
    EXPECT_EQ(url::percent_encode(bytes), "a%20b%2F%25~%E6%A8%A1%01%00");
    EXPECT_EQ(url::percent_decode_lenient(url::percent_encode(bytes)), bytes);
}

}  // namespace
}  // namespace orvel
