#include "assistant/openai_stream.h"

#include "assistant/json_access.h"
#include "assistant/sse_lines.h"
#include "assistant/stream_request.h"

namespace orvel::assistant {

bool OpenAiStream::take(std::string_view data) {
    if (data == "[DONE]") return false;
    auto chunk = parse_json(data);
    if (chunk) take_chunk(*chunk);
    return true;
}

void OpenAiStream::take_chunk(const Json& chunk) {
    if (!chunk.is_object()) return;
    if (auto usage = chunk.find("usage"); usage != chunk.end() && usage->is_object()) {
        // Each report replaces the counts: the last one wins.
        auto replace = [&](const char* key, std::uint64_t& count) {
            if (auto it = usage->find(key); it != usage->end())
                if (auto n = as_count(*it)) count = *n;
        };
        replace("prompt_tokens", pass_.usage.prompt_tokens);
        replace("completion_tokens", pass_.usage.completion_tokens);
        replace("total_tokens", pass_.usage.total_tokens);
    }
    auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty()) return;
    const Json& first = choices->front();
    if (!first.is_object()) return;
    auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return;

    if (const std::string* content = nonempty_text(*delta, "content")) {
        pass_.text += *content;
        emit_text(events_, "content", *content);
    }
    if (const std::string* reasoning = nonempty_text(*delta, "reasoning_content")) emit_text(events_, "reasoning", *reasoning);
    auto calls = delta->find("tool_calls");
    if (calls == delta->end() || !calls->is_array()) return;
    for (const auto& fragment : *calls) {
        std::uint64_t index = 0;
        if (fragment.is_object())
            if (auto it = fragment.find("index"); it != fragment.end())
                if (auto n = as_count(*it)) index = *n;
        Slot& slot = slots_[index];
        if (!fragment.is_object()) continue;
        if (const std::string* id = nonempty_text(fragment, "id")) slot.id = *id;
        auto function = fragment.find("function");
        if (function == fragment.end()) continue;
        if (const std::string* name = nonempty_text(*function, "name")) slot.name = *name;
        if (const std::string* arguments = nonempty_text(*function, "arguments")) {
            if (!slot.arguments) slot.arguments.emplace();
            *slot.arguments += *arguments;
        }
    }
}

PassResult OpenAiStream::finish() {
    for (auto& [index, slot] : slots_) {
        Json arguments = nullptr;
        if (slot.arguments) {
            auto parsed = parse_json(*slot.arguments);
            arguments = parsed ? std::move(*parsed) : Json::object();
        }
        pass_.tool_calls.push_back({std::move(slot.id), std::move(slot.name), std::move(arguments)});
    }
    slots_.clear();
    return std::move(pass_);
}

SortedJson openai_body(const OpenAiRequest& request) {
    return {{"model", request.model},
            {"messages", request.conversation},
            {"tools", request.tools},
            {"tool_choice", "auto"},
            {"temperature", 0.3},
            {"stream", true},
            {"stream_options", {{"include_usage", true}}}};
}

Result<PassResult> ai_call_api_streaming(const http::Client& client, const OpenAiRequest& request,
                                         std::chrono::milliseconds chunk_wait, Emitter& events) {
    StreamRequest post{.url = request.url,
                       .headers = {{"Authorization", "Bearer " + request.key},
                                   {"Accept", "text/event-stream"},
                                   {"Content-Type", "application/json"}},
                       .body = dump_compact(openai_body(request)),
                       .secret = request.key};
    OpenAiStream stream(events);
    ORVEL_CHECK(stream_answer(client, post, chunk_wait, [&](std::string_view line) {
        auto data = sse_data(line);
        return !data || stream.take(*data);
    }));
    return stream.finish();
}

}  // namespace orvel::assistant
