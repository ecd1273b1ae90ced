#pragma once
// One GET made by a short-lived child process: the launcher's own executable started again with
// REQUEST_PROCESS_FLAG, which makes the request, writes the answer to its standard output and exits.
//
// A request over TLS opens libcurl, OpenSSL and the libraries they link, several megabytes that stay
// mapped and set up for the rest of the process's life. The start-up update check is the only request
// a launcher at rest makes, so it is made this way and the window process keeps none of that.
// Requests that carry secrets never go this way: the request travels in the child's argument list.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/result.h"

namespace orvel::http {

inline constexpr std::string_view REQUEST_PROCESS_FLAG = "--request-process";

// The child's side, first thing in main(): when argv is `<program> REQUEST_PROCESS_FLAG <request>`, makes
// the request and answers the process's exit code; none for any other command line.
std::optional<int> serve_request_process(int argc, char** argv);

// The parent's side: GET `url` with `options` through `program` (an executable that calls
// serve_request_process). The child's own request is bounded by the options' limits; `wait_limit`
// bounds the whole child, start-up included (it is killed then: "超时"). Transport failures come back in
// the client's own words, as from Client::get.
Result<Response> get_in_child_process(const std::filesystem::path& program, const ClientOptions& options,
                                      const std::string& url, std::chrono::milliseconds wait_limit);

}  // namespace orvel::http
