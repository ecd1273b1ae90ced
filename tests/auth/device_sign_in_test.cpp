// The device-code sign-in through the page's commands, against the fake account services.
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "auth/device_sign_in.h"
#include "auth_fixture.h"
#include "support/case_name.h"
#include "support/stderr_capture.h"

namespace orvel::testing {
namespace {

using DeviceSignIn = AuthFixture;

std::string message_of(const Result<Json>& r) { return r ? std::string("(no failure)") : r.error().message; }

TEST_F(DeviceSignIn, FromCodeToStoredSignIn) {
    StderrCapture diagnostics;
    auto started = call("start_device_auth");
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(started->dump(), Json::parse(R"({"success":false,"uuid":null,"username":null,"access_token":null,"error":null,
        "user_code":"FAKE-1","verification_uri":")" + fake.server.url("/link") + R"(","message":"请在浏览器中输入代码"})").dump());
    EXPECT_EQ(started->begin().key(), "success") << "the eight keys in their order";

    fake.set_poll_answers({"authorization_pending", "slow_down", "success"});
    for (int i = 0; i < 2; ++i) {
        auto pending = call("poll_device_auth");
        ASSERT_TRUE(pending) << pending.error().message;
        EXPECT_EQ((*pending)["success"], false);
        EXPECT_EQ((*pending)["message"], "等待用户授权...");
    }
    auto done = call("poll_device_auth");
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(done->dump(), Json::parse(R"({"success":true,"uuid":"8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f","username":"Alex_Fake",
        "access_token":null,"error":null,"user_code":null,"verification_uri":null,"message":"登录成功"})").dump());

    // The sign-in is stored: tokens in the credential store only, the profile in the file, the
    // player name is the profile's.
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-1");
    EXPECT_EQ(store->items().at("ms_access_token"), "mc-access-1");
    auto file = parse_json(file_text());
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["ms_uuid"], "8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f");
    EXPECT_EQ((*file)["username"], "Alex_Fake");
    EXPECT_EQ(file_text().find("refresh-1"), std::string::npos);
    EXPECT_EQ(file_text().find("mc-access-1"), std::string::npos);
    auto page = call("get_config");
    ASSERT_TRUE(page);
    EXPECT_EQ((*page)["ms_username"], "Alex_Fake");
    EXPECT_FALSE(page->contains("ms_access_token"));
    EXPECT_FALSE(page->contains("ms_refresh_token"));
    EXPECT_EQ(page->dump().find("mc-access"), std::string::npos);

    EXPECT_EQ(message_of(call("poll_device_auth")), "没有进行中的认证流程") << "the pending sign-in is done";
    EXPECT_EQ(diagnostics.text(), "") << "account operations write nothing to standard error";
}

// How a poll fails, and whether the pending sign-in survives for the next poll.
struct PollCase {
    const char* name;
    std::function<void(FakeAccountServices&)> arrange;
    std::string message;
    std::string next_poll;  // what the poll after it answers
};

class PollFailures : public AuthFixture, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollFailures, AnswerAndWhatStays) {
    GetParam().arrange(fake);
    ASSERT_TRUE(call("start_device_auth"));
    EXPECT_EQ(message_of(call("poll_device_auth")), GetParam().message);
    EXPECT_EQ(message_of(call("poll_device_auth")), GetParam().next_poll);
    EXPECT_TRUE(store->items().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollFailures,
    ::testing::Values(
        PollCase{"expired here: stays expired until a new start", [](auto& f) { f.set_expires_in(0); },
                 "设备代码已过期，请重新登录", "设备代码已过期，请重新登录"},
        PollCase{"expired at Microsoft: cleared", [](auto& f) { f.set_poll_answers({"expired_token"}); },
                 "设备代码已过期，请重新登录", "没有进行中的认证流程"},
        PollCase{"declined: cleared", [](auto& f) { f.set_poll_answers({"access_denied"}); }, "用户取消了授权",
                 "没有进行中的认证流程"},
        PollCase{"declined in Microsoft's words: cleared", [](auto& f) { f.set_poll_answers({"authorization_declined"}); },
                 "用户取消了授权", "没有进行中的认证流程"},
        PollCase{"a code Microsoft does not know: cleared", [](auto& f) { f.set_poll_answers({"bad_verification_code"}); },
                 "设备代码无效，请重新登录", "没有进行中的认证流程"},
        PollCase{"no game: cleared", [](auto& f) { f.set_owns_game(false); }, "此 Microsoft 账户未拥有 Minecraft，请先购买游戏",
                 "没有进行中的认证流程"}),
    [](const auto& info) { return sanitize(info.param.name); });

TEST_F(DeviceSignIn, APollBeforeAnyStartIsRefused) {
    EXPECT_EQ(message_of(call("poll_device_auth")), "没有进行中的认证流程");
    EXPECT_EQ(fake.server.request_count(), 0u);
}

TEST_F(DeviceSignIn, ASecondStartReplacesTheCodeAndAFailedOneLeavesIt) {
    fake.set_poll_answers({"authorization_pending"});
    ASSERT_TRUE(call("start_device_auth"));
    ASSERT_TRUE(call("start_device_auth"));
    ASSERT_TRUE(call("poll_device_auth"));
    fake.server.on("POST", FakeAccountServices::DEVICE_CODE, [](const HttpRequest&) { return HttpResponse::text("", 503); });
    EXPECT_EQ(message_of(call("start_device_auth")), "获取设备代码失败 (HTTP 503): ");
    ASSERT_TRUE(call("poll_device_auth"));
    auto polls = fake.server.requests_to(FakeAccountServices::TOKEN);
    ASSERT_EQ(polls.size(), 2u);
    for (const auto& poll : polls) EXPECT_EQ(form_fields(poll.body)["device_code"], "device-2");
}

// A poll of the first code that fails after a second start has replaced it must not clear the second.
TEST_F(DeviceSignIn, AFailingPollOfAnOlderCodeKeepsTheNewerOne) {
    std::latch polling(1), release(1);
    fake.server.on("POST", FakeAccountServices::TOKEN, [&](const HttpRequest&) {
        polling.count_down();
        release.wait();
        return HttpResponse::json({{"error", "access_denied"}}, 400);
    });
    ASSERT_TRUE(call("start_device_auth"));
    auto first = std::async(std::launch::async, [&] { return call("poll_device_auth"); });
    polling.wait();
    ASSERT_TRUE(call("start_device_auth"));
    release.count_down();
    EXPECT_EQ(message_of(first.get()), "用户取消了授权");
    auto kept = pending->current();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->device_code, "device-2");
}

TEST_F(DeviceSignIn, ATokenReplyWithoutRefreshTokenKeepsTheStoredOne) {
    sign_in();
    fake.set_issue_refresh_tokens(false);
    sign_in();
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-1");
    EXPECT_EQ(store->items().at("ms_access_token"), "mc-access-2");
}

// The verification address goes to the browser only when it is https; otherwise it is only shown.
struct OpenCase {
    const char* name;
    std::string uri;
    bool opened;
};

class VerificationAddress : public AuthFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(VerificationAddress, OpenedOnlyWhenHttps) {
    fake.set_verification_uri(GetParam().uri);
    auto started = call("start_device_auth");
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["verification_uri"], GetParam().uri);
    if (GetParam().opened) {
        EXPECT_EQ(opener.opened(), std::vector<std::string>{GetParam().uri});
    } else {
        EXPECT_TRUE(opener.opened().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VerificationAddress,
                         ::testing::Values(OpenCase{"https", "https://www.microsoft.com/link", true},
                                           OpenCase{"upper case scheme", "HTTPS://www.microsoft.com/link", true},
                                           OpenCase{"plain http", "http://www.microsoft.com/link", false},
                                           OpenCase{"a local file", "file:///etc/passwd", false},
                                           OpenCase{"a custom scheme", "ms-settings:privacy", false},
                                           OpenCase{"https without a host", "https:///link", false},
                                           OpenCase{"an empty user before the host", "https://@www.microsoft.com/link", false},
                                           OpenCase{"a blank inside", "https://www.microsoft.com/link now", false}),
                         [](const auto& info) { return sanitize(info.param.name); });

TEST_F(DeviceSignIn, ABuildWithoutClientIdSaysSoAndCallsNothing) {
    client_id.clear();
    start();
    EXPECT_EQ(message_of(call("start_device_auth")),
              "此版本构建时未提供 Microsoft 应用标识 (MS_CLIENT_ID)，无法登录 Microsoft 账户");
    EXPECT_EQ(fake.server.request_count(), 0u);
    EXPECT_TRUE(call("logout"));
}

// A credential store that refuses: the command says so, and the sign-in stored before stays as it was,
// in the file, in the store and in what the page reads; the pending sign-in stays too.
TEST_F(DeviceSignIn, ARefusingStoreLeavesThePreviousSignIn) {
    sign_in();
    const std::string file_before = file_text();
    const auto items_before = store->items();
    fake.profile_name = "Someone_Else";
    store->fail_writes = true;
    ASSERT_TRUE(call("start_device_auth"));
    EXPECT_EQ(message_of(call("poll_device_auth")), "无法写入系统凭据存储: 存储不可用");
    EXPECT_EQ(file_text(), file_before);
    EXPECT_EQ(store->items(), items_before);
    auto page = call("get_config");
    ASSERT_TRUE(page);
    EXPECT_EQ((*page)["ms_username"], "Alex_Fake");
    EXPECT_EQ((*page)["username"], "Alex_Fake");
    EXPECT_EQ(state->config().ms_access_token, "mc-access-1");
    EXPECT_TRUE(pending->current());
}

// Without a Secret Service the sign-in fails and says why; the record must not keep tokens the store
// refused, or every later settings save (a theme, a player name) would fail on them.
TEST_F(DeviceSignIn, WithoutASecretServiceTheSignInFailsAndSettingsStillSave) {
    auto absent = std::make_shared<MemoryCredentialStore>();
    absent->absent = true;
    credentials = absent;
    start();
    ASSERT_TRUE(call("start_device_auth"));
    EXPECT_EQ(message_of(call("poll_device_auth")),
              "无法写入系统凭据存储: The name org.freedesktop.secrets was not provided by any .service files");
    auto page = call("get_config");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->contains("ms_username"));
    EXPECT_EQ((*page)["username"], "Player");
    (*page)["theme_color"] = "#336699";
    auto saved = dispatch(table, "save_config", Json{{"config", *page}}, *context);
    EXPECT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(file_text().find("mc-access"), std::string::npos);
}

}  // namespace
}  // namespace orvel::testing
