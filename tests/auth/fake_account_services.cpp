#include "fake_account_services.h"

#include <cctype>

#include "support/offline_endpoints.h"

namespace orvel::testing {

namespace {

std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

HttpResponse token_error(const std::string& error) {
    return HttpResponse::json({{"error", error}, {"error_description", "AADSTS70016: " + error}}, 400);
}

}  // namespace

std::map<std::string, std::string> form_fields(const std::string& body) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start <= body.size()) {
        auto end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        auto pair = body.substr(start, end - start);
        auto eq = pair.find('=');
        if (!pair.empty()) out[percent_decoded(pair.substr(0, eq))] = eq == std::string::npos ? "" : percent_decoded(pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

FakeAccountServices::FakeAccountServices() {
    verification_uri_ = server.url("/link");
    server.on("POST", DEVICE_CODE, [this](const HttpRequest&) {
        std::lock_guard lock(mutex_);
        ++device_codes_;
        return HttpResponse::json({{"user_code", "FAKE-" + std::to_string(device_codes_)},
                                   {"device_code", issued("device", device_codes_)},
                                   {"verification_uri", verification_uri_},
                                   {"expires_in", expires_in_},
                                   {"interval", 5},
                                   {"message", "To sign in, open the page and enter the code."}});
    });
    server.on("POST", TOKEN, [this](const HttpRequest& r) {
        auto fields = form_fields(r.body);
        std::lock_guard lock(mutex_);
        if (fields["grant_type"] == "refresh_token") {
            if (!refresh_accepted_) return token_error("invalid_grant");
            return token_reply();
        }
        const auto& answer = poll_answers_[std::min(polls_, poll_answers_.size() - 1)];
        ++polls_;
        if (answer != "success") return token_error(answer);
        return token_reply();
    });
    server.on("POST", XBL, [](const HttpRequest&) {
        return HttpResponse::json({{"IssueInstant", "2021-02-07T16:43:21.3324153Z"},
                                   {"Token", "xbl-token"},
                                   {"DisplayClaims", {{"xui", Json::array({Json{{"uhs", "xbl-uhs"}}})}}}});
    });
    server.on("POST", XSTS, [](const HttpRequest&) {
        return HttpResponse::json({{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", Json::array({Json{{"uhs", "xsts-uhs"}}})}}}});
    });
    server.on("POST", LOGIN, [this](const HttpRequest&) {
        std::lock_guard lock(mutex_);
        ++mc_tokens_;
        return HttpResponse::json({{"username", "some-uuid"}, {"access_token", issued("mc-access", mc_tokens_)},
                                   {"token_type", "Bearer"}, {"expires_in", 86400}});
    });
    server.on("GET", PROFILE, [this](const HttpRequest&) {
        std::lock_guard lock(mutex_);
        if (!owns_game_) return HttpResponse::json({{"error", "NOT_FOUND"}, {"path", "/minecraft/profile"}}, 404);
        return HttpResponse::json({{"id", profile_id}, {"name", profile_name}, {"skins", Json::array()}});
    });
}

HttpResponse FakeAccountServices::token_reply() {
    ++ms_tokens_;
    nlohmann::ordered_json body = {{"token_type", "Bearer"}, {"scope", "XboxLive.signin offline_access"},
                                   {"expires_in", 3599}, {"access_token", issued("ms-access", ms_tokens_)}};
    if (issue_refresh_) body["refresh_token"] = issued("refresh", ++refresh_tokens_);
    return HttpResponse::json(body);
}

Endpoints FakeAccountServices::endpoints() const {
    Endpoints e = offline_endpoints();
    e.accounts.microsoft_login = server.url("/ms");
    e.accounts.xbox_user_auth = server.url("/xbl");
    e.accounts.xsts_auth = server.url("/xsts");
    e.accounts.minecraft_services = server.url("/mc");
    return e;
}

void FakeAccountServices::set_poll_answers(std::vector<std::string> answers) {
    std::lock_guard lock(mutex_);
    poll_answers_ = std::move(answers);
    polls_ = 0;
}
void FakeAccountServices::set_refresh_accepted(bool accepted) {
    std::lock_guard lock(mutex_);
    refresh_accepted_ = accepted;
}
void FakeAccountServices::set_issue_refresh_tokens(bool issue) {
    std::lock_guard lock(mutex_);
    issue_refresh_ = issue;
}
void FakeAccountServices::set_owns_game(bool owns) {
    std::lock_guard lock(mutex_);
    owns_game_ = owns;
}
void FakeAccountServices::set_verification_uri(std::string uri) {
    std::lock_guard lock(mutex_);
    verification_uri_ = std::move(uri);
}
void FakeAccountServices::set_expires_in(long seconds) {
    std::lock_guard lock(mutex_);
    expires_in_ = seconds;
}

}  // namespace orvel::testing
