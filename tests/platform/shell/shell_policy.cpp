// Who may use the bridge, where the view may go, the content-security policy the page runs under,
// and the built-in window configuration.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/app_folders.h"
#include "platform/shell/app_context.h"
#include "platform/shell/origin.h"
#include "support/case_name.h"
#include "support/temp_home.h"

namespace orvel::shell {
namespace {

using orvel::testing::sanitize;

const Origins RELEASE{"orvel://localhost", "http://127.0.0.1:1420", false};
const Origins DEVELOPMENT{"orvel://localhost", "http://127.0.0.1:1420", true};

struct BridgeCase {
    const char* name;
    std::string uri;
    bool release, development;
};

class BridgeOrigin : public ::testing::TestWithParam<BridgeCase> {};

TEST_P(BridgeOrigin, Accepts) {
    const BridgeCase& c = GetParam();
    EXPECT_EQ(page_may_use_bridge(c.uri, RELEASE), c.release);
    EXPECT_EQ(page_may_use_bridge(c.uri, DEVELOPMENT), c.development);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeOrigin,
    ::testing::Values(BridgeCase{"app root", "orvel://localhost/", true, true},
                      BridgeCase{"app page with query", "orvel://localhost/index.html?x=1#top", true, true},
                      BridgeCase{"app upper case", "ORVEL://LOCALHOST/", true, true},
                      BridgeCase{"app without path", "orvel://localhost", true, true},
                      BridgeCase{"lookalike host", "orvel://localhost.evil.example/", false, false},
                      BridgeCase{"userinfo trick", "orvel://localhost@evil.example/", false, false},
                      BridgeCase{"other port", "orvel://localhost:8080/", false, false},
                      BridgeCase{"dev server", "http://127.0.0.1:1420/", false, true},
                      BridgeCase{"dev port only", "http://127.0.0.1:1421/", false, false},
                      BridgeCase{"web page", "https://example.com/", false, false},
                      BridgeCase{"local file", "file:///home/user/index.html", false, false},
                      BridgeCase{"blank", "about:blank", false, false},
                      BridgeCase{"nothing loaded", "", false, false}),
    [](const auto& i) { return sanitize(i.param.name); });

struct NavigationCase {
    const char* name;
    std::string uri;
    bool gesture;
    Navigation expected;
};

class NavigationPolicy : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationPolicy, Decides) {
    const NavigationCase& c = GetParam();
    EXPECT_EQ(classify_navigation(c.uri, c.gesture, RELEASE), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationPolicy,
    ::testing::Values(NavigationCase{"app page", "orvel://localhost/settings", false, Navigation::stay},
                      NavigationCase{"empty frame", "about:blank", false, Navigation::stay},
                      NavigationCase{"clicked web link", "https://modrinth.com/mod/x", true, Navigation::open_outside},
                      NavigationCase{"clicked plain http", "http://example.com", true, Navigation::open_outside},
                      NavigationCase{"clicked mail link", "mailto:help@example.com", true, Navigation::open_outside},
                      NavigationCase{"clicked phone link", "tel:+8610123456", true, Navigation::open_outside},
                      NavigationCase{"script opens phone link", "tel:+8610123456", false, Navigation::refuse},
                      NavigationCase{"script redirect to web", "https://example.com", false, Navigation::refuse},
                      NavigationCase{"clicked local file", "file:///etc/passwd", true, Navigation::refuse},
                      NavigationCase{"clicked script url", "javascript:alert(1)", true, Navigation::refuse},
                      NavigationCase{"clicked data url", "data:text/html,hi", true, Navigation::refuse},
                      NavigationCase{"clicked custom scheme", "steam://run/1", true, Navigation::refuse},
                      NavigationCase{"dev server in release", "http://127.0.0.1:1420/", false, Navigation::refuse}),
    [](const auto& i) { return sanitize(i.param.name); });

TEST(Origin, Normalises) {
    EXPECT_EQ(origin_of("HTTP://127.0.0.1:80/x"), "http://127.0.0.1");
    EXPECT_EQ(origin_of("https://Example.com:443"), "https://example.com");
    EXPECT_EQ(origin_of("http://127.0.0.1:38211/Tok3n"), "http://127.0.0.1:38211");
    EXPECT_EQ(origin_of("http://[::1]:9000/a"), "http://[::1]:9000");
    EXPECT_EQ(origin_of("mailto:a@b"), "");
    EXPECT_EQ(origin_of("/relative"), "");
    EXPECT_EQ(origin_of(""), "");
}

const std::string CONFIG_PATH = std::string(ORVEL_TEST_SOURCE_DIR) + "/../frontend/app/shell.json";

AppContext shipped() {
    auto ctx = parse_app_context(orvel::testing::read_file(CONFIG_PATH));
    EXPECT_TRUE(ctx) << (ctx ? "" : ctx.error().message);
    return ctx ? *ctx : AppContext{};
}

// The launcher's folder is named after the identifier the configuration gives the application.
TEST(AppContext, TheIdentifierNamesTheApplicationFolder) { EXPECT_EQ(shipped().identifier, app_folders::IDENTIFIER); }

TEST(ContentSecurityPolicy, ReleaseAllowsOnlyOwnScriptsAndNamesTheMediaServer) {
    const std::string csp = render_csp(shipped().csp, {"http://127.0.0.1:41234", "", false});
    EXPECT_EQ(csp,
              "default-src 'self' http://127.0.0.1:41234; "
              "img-src 'self' data: https: http://127.0.0.1:41234; "
              "media-src 'self' http://127.0.0.1:41234 data: blob:; "
              "style-src 'unsafe-inline' 'self' https:; "
              "script-src 'self'");
}

TEST(ContentSecurityPolicy, ReleaseIgnoresTheDevelopmentOriginEvenWhenGiven) {
    const std::string csp = render_csp(shipped().csp, {"http://127.0.0.1:41234", "http://127.0.0.1:1420", false});
    EXPECT_EQ(csp.find("1420"), std::string::npos);
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
}

TEST(ContentSecurityPolicy, DevelopmentAddsTheDevServer) {
    const std::string csp = render_csp(shipped().csp, {"http://127.0.0.1:41234", "http://127.0.0.1:1420", true});
    EXPECT_EQ(csp,
              "default-src 'self' http://127.0.0.1:41234 http://127.0.0.1:1420 ws://127.0.0.1:1420; "
              "img-src 'self' data: https: http://127.0.0.1:1420 http://127.0.0.1:41234; "
              "media-src 'self' http://127.0.0.1:41234 data: blob:; "
              "style-src 'unsafe-inline' 'self' https: http://127.0.0.1:1420; "
              "script-src 'unsafe-inline' 'unsafe-eval' 'self' https: http://127.0.0.1:1420");
}

TEST(ContentSecurityPolicy, WithoutMediaServerNoEmptySourceIsLeft) {
    const std::string csp = render_csp(shipped().csp, {"", "", false});
    EXPECT_EQ(csp,
              "default-src 'self'; img-src 'self' data: https:; media-src 'self' data: blob:; "
              "style-src 'unsafe-inline' 'self' https:; script-src 'self'");
}

TEST(AppContext, ShippedWindowAndCapabilities) {
    const AppContext ctx = shipped();
    EXPECT_EQ(ctx.product_name, "Orvel Launcher");
    EXPECT_EQ(ctx.version, "1.0.0-beta.3");
    EXPECT_EQ(ctx.identifier, "com.quendry.orvel");
    EXPECT_EQ(ctx.app_origin, "orvel://localhost");
    const WindowConfig& w = ctx.window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Orvel Launcher");
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(900, 600));
    EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(750, 500));
    EXPECT_TRUE(w.center && w.transparent && w.resizable && w.file_drop);
    EXPECT_FALSE(w.decorations || w.shadow);

    for (const char* p : {"window:close", "window:start_dragging", "dialog:open", "dialog:save", "dialog:message",
                          "opener:open_path", "clipboard:write_text"})
        EXPECT_TRUE(window_permits(ctx, "main", p)) << p;
    EXPECT_FALSE(window_permits(ctx, "main", "shell:execute"));
    EXPECT_FALSE(window_permits(ctx, "other", "window:close"));
}

TEST(AppContext, ErrorsNameTheKey) {
    auto missing = parse_app_context(R"({"product_name": "x"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "应用配置无效: 缺少字段 `version`");

    std::string text = orvel::testing::read_file(CONFIG_PATH);
    const std::string from = "\"width\": 900";
    text.replace(text.find(from), from.size(), "\"width\": \"900\"");
    auto wrong = parse_app_context(text);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message, "应用配置无效: 字段 `width` 应为整数");

    EXPECT_FALSE(parse_app_context("not json"));
}

}  // namespace
}  // namespace orvel::shell
