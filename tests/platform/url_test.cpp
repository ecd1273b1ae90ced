// The one address reader and its rules: every caller (the endpoint overrides, the proxy bypass, the
// update check, the window's origins, the download's referer) reads a host the same way.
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

}  // namespace
}  // namespace orvel
