#pragma once
// What every account request goes through: the account client (product user agent, one whole-request
// limit per request, redirects only to https) and the request pattern all account services share.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::auth {

// What one account operation talks to. Each operation builds its own when it starts and drops it when
// it ends; nothing of it is shared between operations.
struct AccountServices {
    http::Client client;
    AccountsEndpoints endpoints;
    std::string client_id;
};

// What an operation builds its services from.
struct AccountSetup {
    const Endpoints& endpoints;
    const Timings& timings;
    std::string client_id;
};

// The services, or the message that this build has no client identifier. (Building the HTTP client
// itself cannot fail here, so "创建网络客户端失败" never arises from it.)
Result<AccountServices> connect(const AccountSetup& setup);

// One service answer.
struct Answer {
    long status = 0;
    std::string body;
    // The client's description when the head arrived but the body could not be read whole (cut
    // short, or the time limit ran out while it came).
    std::optional<std::string> body_failure;

    bool ok() const { return status >= 200 && status < 300; }
    // The body as a status message quotes it: empty when it could not be read.
    const std::string& body_text() const;
};

// Sends the request. Fails, with the HTTP client's own description, only when no response head
// arrived (refused, unreachable, the time limit, a redirect refused). A status for which `skip_body`
// answers true is returned at once with an empty body.
Result<Answer> exchange(const http::Client& client, const http::Request& request,
                        const std::function<bool(long status)>& skip_body = {});

// The body of a successful answer decoded by `decode`; a body that could not be read whole, or not
// decoded, gives `prefix` followed by the description of that failure.
template <class Decode>
auto decode_answer(const Answer& answer, std::string_view prefix, Decode decode) -> decltype(decode(std::string_view{})) {
    if (answer.body_failure) return fail(std::string(prefix) + *answer.body_failure);
    auto decoded = decode(answer.body);
    if (!decoded) return fail(std::string(prefix) + decoded.error().message);
    return decoded;
}

// A POST with an application/x-www-form-urlencoded body, fields in the order given.
http::Request form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);
// A POST with one compact JSON object as its body.
http::Request json_post(std::string url, const Json& body);

// The text with every occurrence of `secret` replaced by "***" (an empty secret changes nothing): a
// service that quotes what it was sent must not carry a token into a message.
std::string without_secret(std::string text, std::string_view secret);

}  // namespace orvel::auth
