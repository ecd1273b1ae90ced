/*
 * Makes one HTTP GET in a process of its own and holds both ends of the exchange.
 * get_in_child_process puts the options and URL into a JSON argument and runs the given program
 * with it; there serve_request_process recognises the flag, performs the request and writes a JSON
 * head line and then the body to stdout. The exit code decides which stream the parent reads:
 * stdout for an answer, stderr for a failure.
 */
#include "platform/request_process.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/json.h"
#include "platform/process.h"
#include "platform/text.h"

namespace orvel::http {

namespace {

// The child's exit codes: an answer (any HTTP status) follows on stdout, or the request failed and
// stderr says why.
constexpr int ANSWERED = 0;
constexpr int FAILED = 3;

std::int64_t millis(std::chrono::milliseconds value) { return value.count(); }

// The keys and the millisecond unit must match request_from, which reads them with at() and
// rejects the request if one is missing.
Json request_json(const ClientOptions& options, const std::string& url) {
    return Json{{"url", url},
                {"user_agent", options.user_agent},
                {"connect_limit_ms", millis(options.connect_limit)},
                {"total_limit_ms", millis(options.total_limit)},
                {"idle_limit_ms", millis(options.idle_limit)},
                {"follow_redirects", options.follow_redirects},
                {"https_redirects_only", options.https_redirects_only},
                {"use_system_proxy", options.use_system_proxy}};
}

Result<std::pair<ClientOptions, std::string>> request_from(std::string_view text) {
    ORVEL_TRY(request, parse_json(text));
    try {
        ClientOptions options;
        options.user_agent = request.at("user_agent").get<std::string>();
        options.connect_limit = std::chrono::milliseconds(request.at("connect_limit_ms").get<std::int64_t>());
        options.total_limit = std::chrono::milliseconds(request.at("total_limit_ms").get<std::int64_t>());
        options.idle_limit = std::chrono::milliseconds(request.at("idle_limit_ms").get<std::int64_t>());
        options.follow_redirects = request.at("follow_redirects").get<bool>();
        options.https_redirects_only = request.at("https_redirects_only").get<bool>();
        options.use_system_proxy = request.at("use_system_proxy").get<bool>();
        options.share_connections = false;  // one request, then the process ends
        return std::pair{std::move(options), request.at("url").get<std::string>()};
    } catch (const Json::exception&) {
        return fail("请求描述无效");
    }
}

}  // namespace

std::optional<int> serve_request_process(int argc, char** argv) {
    // None means the arguments do not ask for a request; a value is the exit code for the process.
    if (argc != 3 || std::string_view(argv[1]) != REQUEST_PROCESS_FLAG) return std::nullopt;
    auto request = request_from(argv[2]);
    if (!request) {
        std::fprintf(stderr, "%s", request.error().message.c_str());
        return FAILED;
    }
    auto response = Client(request->first).get(request->second);
    if (!response) {
        std::fprintf(stderr, "%s", response.error().message.c_str());
        return FAILED;
    }
    // The head as one line of JSON, then the body as it came.
    const Json head{{"status", response->status}, {"effective_url", response->effective_url}};
    const bool written = files::write_all(STDOUT_FILENO, dump_compact(head) + "\n") &&
                         files::write_all(STDOUT_FILENO, response->body);
    // A write that fails midway may leave part of the answer on stdout; FAILED makes the parent
    // ignore it.
    return written ? ANSWERED : FAILED;
}

Result<Response> get_in_child_process(const std::filesystem::path& program, const ClientOptions& options,
                                      const std::string& url, std::chrono::milliseconds wait_limit) {
    process::SpawnOptions spawn;
    spawn.separate_error_output = true;
    ORVEL_TRY(run, process::run({program.string(), std::string(REQUEST_PROCESS_FLAG), dump_compact(request_json(options, url))},
                                wait_limit, spawn));
    if (run.exit_code != ANSWERED) {
        std::string why(trim_space(run.error_output));
        // A child ended by a signal may leave stderr empty, so the text then names the signal, or
        // else the exit code.
        if (why.empty()) why = run.exit_signal ? fmt::format("请求进程因信号 {} 结束", *run.exit_signal)
                                               : fmt::format("请求进程退出码 {}", run.exit_code);
        return fail(why);
    }
    // Only the first newline splits head from body, so the body may hold newlines itself. If the
    // head is {"status":200}, line_end is 14 and the body starts at 15.
    const std::size_t line_end = run.output.find('\n');
    if (line_end == std::string::npos) return fail("请求进程的回答不完整");
    auto head = parse_json(std::string_view(run.output).substr(0, line_end));
    // contains must come before [], which would add a null member to this non-const object if the
    // key were absent.
    if (!head || !head->is_object() || !head->contains("status") || !(*head)["status"].is_number_integer())
        return fail("请求进程的回答不完整");
    Response response;
    response.status = (*head)["status"].get<long>();
    if (const std::string* effective = text_member(*head, "effective_url")) response.effective_url = *effective;
    response.body = run.output.substr(line_end + 1);
    return response;
}

}  // namespace orvel::http
