#pragma once
// A small document that several sources publish alike (an official service and its mirrors): each is
// asked once, in order, and the first that answers decides. A source passed over leaves a note
// "address：why", so a list no source gave can say what each one did instead of failing bare.
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::download {

// Whether an answer must also read as JSON to count: a mirror that answers 200 with a page of its
// own (an error page, a captive portal) is then passed over like one that failed.
enum class Want { body, json };

struct SourceAnswer {
    std::string address;
    std::string body;
    Json json;  // the parsed body when JSON was wanted, else null
};

// The first source that answers 2xx (and parses, when JSON is wanted). When none does, the error
// holds one note per source, in order, joined by "；": the client's words, "HTTP " and the status,
// or "解析响应失败: " and the reader's words.
Result<SourceAnswer> first_answer(const http::Client& client, const std::vector<std::string>& sources, Want want);

}  // namespace orvel::download
