#pragma once
// The account services on one loopback server: the Microsoft device-code and token endpoints, Xbox
// Live user authentication, XSTS authorization and the Minecraft services login and profile, each under
// a path prefix of its own. Every route answers a successful sign-in by default; a test changes what a
// route says through the fields below, or replaces a route with server.on(...).
//
//   FakeAccountServices fake;
//   fake.set_poll_answers({"authorization_pending", "success"});
//   AccountSetup setup{fake.endpoints(), timings, TEST_CLIENT_ID};
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/endpoints.h"
#include "support/fake_http_server.h"

namespace orvel::testing {

inline constexpr const char* TEST_CLIENT_ID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// A form body's fields, decoded.
std::map<std::string, std::string> form_fields(const std::string& body);

class FakeAccountServices {
public:
    FakeAccountServices();

    // Offline endpoints with the accounts section pointed at this server.
    Endpoints endpoints() const;
    // Route paths.
    static constexpr const char* DEVICE_CODE = "/ms/consumers/oauth2/v2.0/devicecode";
    static constexpr const char* TOKEN = "/ms/consumers/oauth2/v2.0/token";
    static constexpr const char* XBL = "/xbl/user/authenticate";
    static constexpr const char* XSTS = "/xsts/xsts/authorize";
    static constexpr const char* LOGIN = "/mc/authentication/login_with_xbox";
    static constexpr const char* PROFILE = "/mc/minecraft/profile";

    // What each device-token poll answers, in turn; the last one repeats. Each is
    // "authorization_pending", "slow_down", "expired_token", "authorization_declined" (what Microsoft answers when
    // the player declines), "bad_verification_code", "access_denied" or "success".
    void set_poll_answers(std::vector<std::string> answers);
    // The refresh grant: false answers 400 invalid_grant.
    void set_refresh_accepted(bool accepted);
    // Whether token replies (device-code success and refresh) carry a new refresh token.
    void set_issue_refresh_tokens(bool issue);
    // The profile route answers 404 (an account without the game).
    void set_owns_game(bool owns);
    // The verification address of the device-code reply (an http address by default, which the
    // launcher only shows, so tests start no browser).
    void set_verification_uri(std::string uri);
    void set_expires_in(long seconds);

    // The n-th token issued of a kind, as the fake names them: "ms-access-1", "refresh-1", ...
    static std::string issued(const char* kind, int n) { return std::string(kind) + "-" + std::to_string(n); }
    // Profile of the signed-in player.
    std::string profile_id = "8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f";
    std::string profile_name = "Alex_Fake";

    FakeHttpServer server;

private:
    HttpResponse token_reply();
    mutable std::mutex mutex_;  // guards everything below
    std::vector<std::string> poll_answers_{"success"};
    std::size_t polls_ = 0;
    bool refresh_accepted_ = true;
    bool issue_refresh_ = true;
    bool owns_game_ = true;
    std::string verification_uri_;
    long expires_in_ = 900;
    int device_codes_ = 0, ms_tokens_ = 0, refresh_tokens_ = 0, mc_tokens_ = 0;
};

}  // namespace orvel::testing
