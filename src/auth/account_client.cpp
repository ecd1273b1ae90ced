#include "auth/account_client.h"

#include "auth/client_id.h"
#include "core/utilities.h"
#include "platform/text.h"

namespace orvel::auth {

Result<AccountServices> connect(const AccountSetup& setup) {
    ORVEL_TRY(client_id, require_client_id(setup.client_id));
    const auto limit = setup.timings.accounts.request_limit;
    http::ClientOptions options;
    options.user_agent = "Orvel-Launcher/0.1";
    // One limit from the start of sending to the end of the body; connecting has no limit of its own.
    options.total_limit = limit;
    options.connect_limit = limit;
    // The requests carry tokens in their bodies, which a redirect keeps sending: never over plain http.
    options.https_redirects_only = true;
    return AccountServices{http::Client(options), setup.endpoints.accounts, std::move(client_id)};
}

const std::string& Answer::body_text() const {
    static const std::string EMPTY;
    return body_failure ? EMPTY : body;
}

Result<Answer> exchange(const http::Client& client, const http::Request& request,
                        const std::function<bool(long)>& skip_body) {
    Answer answer;
    bool head_seen = false;
    bool skipped = false;
    auto streamed = client.stream(
        request,
        [&](const http::StreamHead& head) {
            head_seen = true;
            answer.status = head.status;
            skipped = skip_body && skip_body(head.status);
            return !skipped;
        },
        [&](std::string_view chunk) {
            answer.body.append(chunk);
            return true;
        });
    if (skipped) {
        answer.body.clear();
        return answer;
    }
    if (!streamed) {
        if (!head_seen) return tl::unexpected(streamed.error());
        answer.body_failure = streamed.error().message;
    }
    return answer;
}

http::Request form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
    http::Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& [name, value] : fields) {
        if (!request.body.empty()) request.body += '&';
        request.body += url_encode(name) + "=" + url_encode(value);
    }
    return request;
}

http::Request json_post(std::string url, const Json& body) {
    http::Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = dump_compact(body);
    return request;
}

std::string without_secret(std::string text, std::string_view secret) {
    return replace_all(std::move(text), secret, "***");
}

}  // namespace orvel::auth
