#include "assistant/openai_stream.h"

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
    if (const Json* usage = object_member(chunk, "usage")) {
        // Each report replaces the counts: the last one wins.
        auto replace = [&](const char* key, std::uint64_t& count) {
            if (auto n = whole_member(*usage, key)) count = *n;
        };
        replace("prompt_tokens", pass_.usage.prompt_tokens);
        replace("completion_tokens", pass_.usage.completion_tokens);
        replace("total_tokens", pass_.usage.total_tokens);
    }
    const Json* choices = array_member(chunk, "choices");
    if (choices == nullptr || choices->empty()) return;
    const Json* delta = object_member(choices->front(), "delta");
    if (delta == nullptr) return;

    if (const std::string* content = text_member(*delta, "content", EmptyText::as_none)) {
        pass_.text += *content;
        emit_text(events_, "content", *content);
    }
    if (const std::string* reasoning = text_member(*delta, "reasoning_content", EmptyText::as_none)) emit_text(events_, "reasoning", *reasoning);
    const Json* calls = array_member(*delta, "tool_calls");
    if (calls == nullptr) return;
    for (const auto& fragment : *calls) {
        const std::uint64_t index = whole_member(fragment, "index").value_or(0);
        Slot& slot = slots_[index];
        if (!fragment.is_object()) continue;
        if (const std::string* id = text_member(fragment, "id", EmptyText::as_none)) slot.id = *id;
        const Json* function = member(fragment, "function");
        if (function == nullptr) continue;
        if (const std::string* name = text_member(*function, "name", EmptyText::as_none)) slot.name = *name;
        if (const std::string* arguments = text_member(*function, "arguments", EmptyText::as_none)) {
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
