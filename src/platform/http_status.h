#pragma once
// HTTP status texts as the messages show them: "404 Not Found", "<unknown status code>" without a phrase.
#include <string>

namespace orvel::http {

std::string status_text(long code);

}  // namespace orvel::http
