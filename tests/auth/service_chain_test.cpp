// The account-service protocol against the fake services: what each request sends, and the message
// every kind of failing answer gives.
#include <filesystem>
#include <functional>
#include <variant>

#include <gtest/gtest.h>

#include "auth/minecraft_chain.h"
#include "auth/token_service.h"
#include "fake_account_services.h"
#include "support/case_name.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;
using auth::AccountServices;
namespace fs = std::filesystem;

AccountServices connect_to(const Endpoints& endpoints, const Timings& timings) {
    auto services = auth::connect({endpoints, timings, TEST_CLIENT_ID});
    EXPECT_TRUE(services);
    return *services;
}

TEST(AccountRequests, EachStepSendsWhatTheServiceExpects) {
    FakeAccountServices fake;
    const Endpoints endpoints = fake.endpoints();
    const Timings timings;
    auto s = connect_to(endpoints, timings);

    auto code = auth::request_device_code(s);
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(code->device_code, "device-1");
    EXPECT_EQ(code->expires_in, 900u);
    auto polled = auth::poll_for_token(s, code->device_code);
    ASSERT_TRUE(polled) << polled.error().message;
    const auto& tokens = std::get<auth::TokenResponse>(*polled);
    auto chain = auth::ms_token_to_mc_profile(s, tokens.access_token);
    ASSERT_TRUE(chain) << chain.error().message;
    EXPECT_EQ(chain->first.name, "Alex_Fake");
    EXPECT_EQ(chain->second.access_token, "mc-access-1");
    ASSERT_TRUE(auth::refresh_access_token(s, "refresh-1"));

    auto requests = fake.server.requests();
    ASSERT_EQ(requests.size(), 7u);
    for (const auto& r : requests) EXPECT_EQ(r.header("User-Agent"), "Orvel-Launcher/0.1") << r.path;
    // Form bodies, fields in the order given.
    EXPECT_EQ(requests[0].path, FakeAccountServices::DEVICE_CODE);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, std::string("client_id=") + TEST_CLIENT_ID + "&scope=XboxLive.signin%20offline_access");
    EXPECT_EQ(requests[1].body, std::string("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=") +
                                    TEST_CLIENT_ID + "&device_code=device-1");
    EXPECT_EQ(requests[6].body, std::string("grant_type=refresh_token&client_id=") + TEST_CLIENT_ID +
                                    "&refresh_token=refresh-1&scope=XboxLive.signin%20offline_access");
    // JSON bodies, compact, in field order.
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[2].body,
              R"({"Properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com","RpsTicket":"d=ms-access-1"},)"
              R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
    EXPECT_EQ(requests[3].body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-token"]},)"
                                R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
    // The XSTS reply's user hash, not the Xbox Live one, with no blank anywhere.
    EXPECT_EQ(requests[4].body, R"({"identityToken":"XBL3.0 x=xsts-uhs;xsts-token"})");
    EXPECT_EQ(requests[5].method, "GET");
    EXPECT_EQ(requests[5].header("Authorization"), "Bearer mc-access-1");
    EXPECT_TRUE(requests[5].body.empty());
}

// One failing answer and the message it gives. `path` is the route that answers `reply`; the call
// runs the step (or the chain from a Microsoft token) and gives its message.
struct FailureCase {
    const char* name;
    const char* path;
    std::function<HttpResponse()> reply;
    std::string expected;
    std::vector<const char*> not_sent = {};  // later steps that must not be asked
};

Result<std::string> run_step(const char* path, const AccountServices& s) {
    auto message = [](auto result) -> Result<std::string> {
        if (result) return fail("no failure");
        return result.error().message;
    };
    std::string p = path;
    if (p == FakeAccountServices::DEVICE_CODE) return message(auth::request_device_code(s));
    if (p == FakeAccountServices::TOKEN) {
        auto polled = auth::poll_for_token(s, "device-1");
        if (polled && std::holds_alternative<auth::StillPending>(*polled))
            return "marker " + std::get<auth::StillPending>(*polled).marker;
        return message(std::move(polled));
    }
    return message(auth::ms_token_to_mc_profile(s, "ms-access-1"));
}

HttpResponse json_text(std::string text, int status = 200) {
    HttpResponse r = HttpResponse::text(std::move(text), status);
    r.content_type = "application/json";
    return r;
}

class AccountFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AccountFailures, GiveTheStepsMessage) {
    const auto& c = GetParam();
    FakeAccountServices fake;
    const bool get = std::string(c.path) == FakeAccountServices::PROFILE;
    fake.server.on(get ? "GET" : "POST", c.path, [&c](const HttpRequest&) { return c.reply(); });
    const Endpoints endpoints = fake.endpoints();
    auto message = run_step(c.path, connect_to(endpoints, Timings{}));
    ASSERT_TRUE(message) << message.error().message;
    EXPECT_EQ(*message, c.expected);
    for (const char* later : c.not_sent) EXPECT_TRUE(fake.server.requests_to(later).empty()) << later;
}

const char* const HTML = "<html><body><h1>Service Unavailable</h1></body></html>";

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountFailures,
    ::testing::Values(
        FailureCase{"device code without interval", FakeAccountServices::DEVICE_CODE,
                    [] { return HttpResponse::json({{"device_code", "d"}, {"user_code", "u"}, {"verification_uri", "https://x"}, {"expires_in", 900}}); },
                    "解析设备代码响应失败: missing field `interval`"},
        FailureCase{"device code with a repeated key", FakeAccountServices::DEVICE_CODE,
                    [] { return json_text(R"({"device_code":"d","user_code":"u","user_code":"v","verification_uri":"https://x","expires_in":900,"interval":5})"); },
                    "解析设备代码响应失败: duplicate field `user_code`"},
        FailureCase{"device code with a negative lifetime", FakeAccountServices::DEVICE_CODE,
                    [] { return json_text(R"({"device_code":"d","user_code":"u","verification_uri":"https://x","expires_in":-1,"interval":5})"); },
                    "解析设备代码响应失败: invalid type for `expires_in`: expected an unsigned integer"},
        FailureCase{"device code status", FakeAccountServices::DEVICE_CODE,
                    [] { return HttpResponse::text("{\"error\":\"invalid_client\"}", 400); },
                    "获取设备代码失败 (HTTP 400): {\"error\":\"invalid_client\"}"},
        FailureCase{"slow_down is a marker", FakeAccountServices::TOKEN,
                    [] { return HttpResponse::json({{"error", "slow_down"}}, 400); }, "marker slow_down"},
        FailureCase{"authorization_pending is a marker", FakeAccountServices::TOKEN,
                    [] { return HttpResponse::json({{"error", "authorization_pending"}}, 400); }, "marker authorization_pending"},
        FailureCase{"expired code", FakeAccountServices::TOKEN,
                    [] { return HttpResponse::json({{"error", "expired_token"}}, 400); }, "设备代码已过期，请重新登录"},
        FailureCase{"declined", FakeAccountServices::TOKEN,
                    [] { return HttpResponse::json({{"error", "access_denied"}}, 400); }, "用户取消了授权"},
        FailureCase{"declined in Microsoft's words", FakeAccountServices::TOKEN,
                    [] { return json_text(R"({"error":"authorization_declined","error_description":"AADSTS70000: The user declined.","error_codes":[70000]})", 400); },
                    "用户取消了授权"},
        FailureCase{"a device code Microsoft does not know", FakeAccountServices::TOKEN,
                    [] { return json_text(R"({"error":"bad_verification_code","error_codes":[70019]})", 400); },
                    "设备代码无效，请重新登录"},
        FailureCase{"another token error quotes the whole body", FakeAccountServices::TOKEN,
                    [] { return json_text(R"({"error":"invalid_client","error_codes":[7000218]})", 400); },
                    R"(获取 token 失败: {"error":"invalid_client","error_codes":[7000218]})"},
        FailureCase{"an HTML token error is quoted", FakeAccountServices::TOKEN,
                    [] { return HttpResponse::text(HTML, 502); }, std::string("获取 token 失败: ") + HTML},
        FailureCase{"HTML in place of a token", FakeAccountServices::TOKEN, [] { return HttpResponse::text(HTML); },
                    "解析 token 响应失败: parse error at line 1, column 1: syntax error while parsing value - invalid literal"},
        FailureCase{"text after the token object", FakeAccountServices::TOKEN,
                    [] { return json_text(R"({"access_token":"a"} x)"); },
                    "解析 token 响应失败: parse error at line 1, column 22: syntax error while parsing value - invalid literal; expected end of input"},
        FailureCase{"Xbox Live without a user hash", FakeAccountServices::XBL,
                    [] { return HttpResponse::json({{"Token", "t"}, {"DisplayClaims", {{"xui", Json::array()}}}}); },
                    "XBL 响应缺少用户哈希", {FakeAccountServices::XSTS}},
        FailureCase{"Xbox Live status", FakeAccountServices::XBL, [] { return HttpResponse::text("", 401); },
                    "XBL 认证失败 (HTTP 401): ", {FakeAccountServices::XSTS}},
        FailureCase{"Xbox Live reply without claims", FakeAccountServices::XBL, [] { return HttpResponse::json({{"Token", "t"}}); },
                    "解析 XBL 响应失败: missing field `DisplayClaims`", {FakeAccountServices::XSTS}},
        FailureCase{"no Xbox account", FakeAccountServices::XSTS,
                    [] { return HttpResponse::json({{"Identity", "0"}, {"XErr", 2148916233}, {"Message", ""}}, 401); },
                    "此账户没有 Xbox Live 账户，请先创建", {FakeAccountServices::LOGIN}},
        FailureCase{"child account", FakeAccountServices::XSTS,
                    [] { return HttpResponse::json({{"XErr", 2148916238}}, 401); }, "此账户是儿童账户，需要家长授权才能登录"},
        FailureCase{"another XErr without a message", FakeAccountServices::XSTS,
                    [] { return HttpResponse::json({{"XErr", 2148916235}}, 401); }, "XSTS 认证失败 (0x8015dc0b): "},
        FailureCase{"a negative XErr as its two's complement", FakeAccountServices::XSTS,
                    [] { return HttpResponse::json({{"XErr", -2146233088}, {"Message", "Region"}}, 401); },
                    "XSTS 认证失败 (0xffffffff80131500): Region"},
        FailureCase{"XSTS status without XErr quotes the body", FakeAccountServices::XSTS,
                    [] { return HttpResponse::text("Unauthorized request", 401); }, "XSTS 认证失败 (HTTP 401): Unauthorized request"},
        FailureCase{"XSTS without a user hash", FakeAccountServices::XSTS,
                    [] { return HttpResponse::json({{"Token", "t"}, {"DisplayClaims", {{"xui", Json::array()}}}}); },
                    "XSTS 响应缺少用户哈希", {FakeAccountServices::LOGIN}},
        FailureCase{"login refused: no game", FakeAccountServices::LOGIN, [] { return HttpResponse::text("Forbidden", 403); },
                    "此 Microsoft 账户未拥有 Minecraft，请先购买游戏", {FakeAccountServices::PROFILE}},
        FailureCase{"login status", FakeAccountServices::LOGIN, [] { return HttpResponse::text("busy", 503); },
                    "Minecraft 认证失败 (HTTP 503): busy", {FakeAccountServices::PROFILE}},
        FailureCase{"login reply of the wrong type", FakeAccountServices::LOGIN, [] { return HttpResponse::json({{"access_token", 5}}); },
                    "解析 Minecraft 认证响应失败: invalid type for `access_token`: expected a string", {FakeAccountServices::PROFILE}},
        FailureCase{"profile not found: no game", FakeAccountServices::PROFILE, [] { return HttpResponse::text("{}", 404); },
                    "此 Microsoft 账户未拥有 Minecraft，请先购买游戏"},
        FailureCase{"profile status", FakeAccountServices::PROFILE, [] { return HttpResponse::text("oops", 500); },
                    "获取玩家信息失败 (HTTP 500): oops"},
        FailureCase{"profile without a name", FakeAccountServices::PROFILE, [] { return HttpResponse::json({{"id", "x"}}); },
                    "解析玩家信息响应失败: missing field `name`"}),
    [](const auto& info) { return sanitize(info.param.name); });

// A reply cut short inside a token gives the decoding message, which must not quote what it had read.
TEST(AccountFailures, ATruncatedReplyNamesNoPartOfItsToken) {
    FakeAccountServices fake;
    const std::string body = R"({"access_token":"eyJ0eXAiOiJKV1QiLCJhbGciOiJSUzI1NiJ9secretpart","refresh_token":"r"})";
    fake.server.on("POST", FakeAccountServices::TOKEN, [&](const HttpRequest&) { return json_text(body); }).truncate(40);
    const Endpoints endpoints = fake.endpoints();
    auto s = connect_to(endpoints, Timings{});
    auto polled = auth::poll_for_token(s, "device-1");
    ASSERT_FALSE(polled);
    EXPECT_TRUE(polled.error().message.starts_with("解析 token 响应失败: ")) << polled.error().message;

    // The same text as a whole but unfinished JSON document: the reader's "last read" is dropped.
    fake.server.on("POST", FakeAccountServices::TOKEN, [&](const HttpRequest&) { return json_text(body.substr(0, 40)); });
    polled = auth::poll_for_token(s, "device-1");
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().message.find("eyJ0"), std::string::npos) << polled.error().message;
    EXPECT_TRUE(polled.error().message.starts_with("解析 token 响应失败: parse error")) << polled.error().message;
}

// A service that quotes the token it was sent does not put it into the status message.
TEST(AccountFailures, AnErrorBodyQuotingTheTokenIsMasked) {
    FakeAccountServices fake;
    fake.server.on("POST", FakeAccountServices::TOKEN, [](const HttpRequest& r) {
        return HttpResponse::text("bad token " + form_fields(r.body)["refresh_token"], 400);
    });
    const Endpoints endpoints = fake.endpoints();
    auto refreshed = auth::refresh_access_token(connect_to(endpoints, Timings{}), "refresh-secret-42");
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message, "刷新 token 失败 (HTTP 400): bad token ***");
}

// The production limit of every account request is 15 seconds, from the start of sending to the end
// of the body, and connecting is bounded by the same limit; a client built from production timings
// carries exactly that.
TEST(AccountLimits, ProductionRequestsHaveFifteenSeconds) {
    EXPECT_EQ(production_timings().accounts.request_limit, std::chrono::milliseconds(15s));
    auto services = auth::connect({production_endpoints(), production_timings(), TEST_CLIENT_ID});
    ASSERT_TRUE(services) << services.error().message;
    EXPECT_EQ(services->client.options().total_limit, std::chrono::milliseconds(15s));
    EXPECT_EQ(services->client.options().connect_limit, std::chrono::milliseconds(15s));
}

TEST(AccountLimits, NoHeadInTimeIsTheSendingMessageAStalledBodyTheDecodingOne) {
    FakeAccountServices fake;
    Timings timings;
    timings.accounts.request_limit = 400ms;
    const Endpoints endpoints = fake.endpoints();
    auto s = connect_to(endpoints, timings);

    fake.server.on("POST", FakeAccountServices::DEVICE_CODE, [](const HttpRequest&) { return HttpResponse::json({{"a", 1}}); })
        .delay(3s);
    auto code = auth::request_device_code(s);
    ASSERT_FALSE(code);
    EXPECT_TRUE(code.error().message.starts_with("请求设备代码失败: Timeout was reached")) << code.error().message;

    fake.server.on("POST", FakeAccountServices::LOGIN, [](const HttpRequest&) {
        return HttpResponse::json({{"access_token", "a-long-enough-token"}});
    }).stall(3s, 5);
    auto login = auth::authenticate_minecraft(s, "uhs", "xsts");
    ASSERT_FALSE(login);
    EXPECT_TRUE(login.error().message.starts_with("解析 Minecraft 认证响应失败: Timeout was reached")) << login.error().message;

    // A 404 profile answers at once, even when its body would never end.
    fake.server.on("GET", FakeAccountServices::PROFILE, [](const HttpRequest&) { return HttpResponse::text("not found", 404); })
        .stall(3s, 1);
    auto profile = auth::get_minecraft_profile(s, "mc");
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().message, auth::NO_MINECRAFT);
}

// Requests carry tokens in their bodies: a redirect is followed only to https, and the plain-http
// target never sees the token.
TEST(AccountRedirects, OnlyToHttps) {
    FakeAccountServices fake;
    FakeHttpServer elsewhere;
    elsewhere.on("POST", "/user/authenticate", [](const HttpRequest&) { return HttpResponse::json({}); });
    fake.server.on("POST", FakeAccountServices::XBL, [&](const HttpRequest&) {
        return HttpResponse::redirect(elsewhere.url("/user/authenticate"), 307);
    });
    const Endpoints endpoints = fake.endpoints();
    auto xbl = auth::authenticate_xbl(connect_to(endpoints, Timings{}), "ms-access-secret");
    ASSERT_FALSE(xbl);
    EXPECT_TRUE(xbl.error().message.starts_with("XBL 认证请求失败: Unsupported protocol")) << xbl.error().message;
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

// The answers as the real services write them.
TEST(AccountRealAnswers, DecodeAndRunTheChain) {
    const fs::path real = REAL_FIXTURES / "5-service-answers/microsoft-auth";
    ORVEL_NEED_REAL_FIXTURE(real);
    auto file = [&](const char* name) { return read_file(real / name); };

    auto code = auth::decode_device_code(file("devicecode-response.json"));
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(code->user_code, "YZMYLD4K");
    EXPECT_EQ(code->verification_uri, "https://www.microsoft.com/link");
    EXPECT_EQ(code->expires_in, 900u);
    EXPECT_EQ(code->interval, 5u);
    auto token = auth::decode_token(file("msa-token-success.entra-docs-sample.json"));
    ASSERT_TRUE(token) << token.error().message;
    EXPECT_TRUE(token->refresh_token.has_value());

    FakeAccountServices fake;
    const std::string xbl = file("xbl-user-authenticate.docs-sample.json");
    const std::string xsts = file("xsts-authorize-200.docs-sample.json");
    fake.server.on("POST", FakeAccountServices::XBL, [&](const HttpRequest&) { return json_text(xbl); });
    fake.server.on("POST", FakeAccountServices::XSTS, [&](const HttpRequest&) { return json_text(xsts); });
    const Endpoints endpoints = fake.endpoints();
    auto chain = auth::ms_token_to_mc_profile(connect_to(endpoints, Timings{}), token->access_token);
    ASSERT_TRUE(chain) << chain.error().message;
    EXPECT_EQ(fake.server.requests_to(FakeAccountServices::XSTS)[0].body.find("\"UserTokens\":[\"TOKEN_HERE\"]") != std::string::npos, true);
    EXPECT_EQ(fake.server.requests_to(FakeAccountServices::LOGIN)[0].body,
              R"({"identityToken":"XBL3.0 x=SAME_USER_HASH_AS_BEFORE;SAVE_THIS_TOKEN"})");
}

}  // namespace
}  // namespace orvel::testing
