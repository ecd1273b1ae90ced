#pragma once
// Stream bodies as the chat services write them: OpenAI-compatible chunk objects and Anthropic
// events, each on a "data:" line, and the real recorded streams of ../shared/fixtures/real.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"

namespace orvel::testing {

// "data: {json}\n\n" per payload.
inline std::string sse(const std::vector<Json>& payloads, bool done = true) {
    std::string out;
    for (const auto& p : payloads) out += "data: " + p.dump() + "\n\n";
    if (done) out += "data: [DONE]\n\n";
    return out;
}

inline Json text_chunk(const std::string& text) {
    return {{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}};
}

inline Json tool_chunk(int index, const std::string& id, const std::string& name, const std::string& arguments) {
    Json call = {{"index", index}, {"function", Json::object()}};
    if (!id.empty()) call["id"] = id;
    if (!name.empty()) call["function"]["name"] = name;
    if (!arguments.empty()) call["function"]["arguments"] = arguments;
    return {{"choices", {{{"index", 0}, {"delta", {{"tool_calls", {call}}}}}}}};
}

inline Json usage_chunk(int prompt, int completion, int total) {
    return {{"choices", Json::array()},
            {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}, {"total_tokens", total}}}};
}

// One whole pass that asks for one tool.
inline std::string tool_pass(const std::string& id, const std::string& name, const Json& arguments,
                             const std::string& text = "") {
    std::vector<Json> chunks;
    if (!text.empty()) chunks.push_back(text_chunk(text));
    chunks.push_back(tool_chunk(0, id, name, arguments.dump()));
    return sse(chunks);
}

inline std::string text_pass(const std::string& text) { return sse({text_chunk(text), usage_chunk(10, 5, 15)}); }

// Anthropic Messages events.
inline std::string anthropic_sse(const std::vector<Json>& events) {
    std::string out;
    for (const auto& e : events) out += "event: " + e.value("type", std::string()) + "\ndata: " + e.dump() + "\n\n";
    return out;
}

inline std::vector<Json> anthropic_text(const std::string& text, int input = 100, int output = 20) {
    return {{{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", input}, {"output_tokens", 1}}}}}},
            {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}},
            {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}},
            {{"type", "content_block_stop"}, {"index", 0}},
            {{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}, {"usage", {{"output_tokens", output}}}},
            {{"type", "message_stop"}}};
}

inline std::vector<Json> anthropic_tool_use(int index, const std::string& id, const std::string& name,
                                            const std::vector<std::string>& fragments) {
    std::vector<Json> out{{{"type", "content_block_start"},
                           {"index", index},
                           {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", Json::object()}}}}};
    for (const auto& f : fragments)
        out.push_back({{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "input_json_delta"}, {"partial_json", f}}}});
    out.push_back({{"type", "content_block_stop"}, {"index", index}});
    return out;
}

// A recorded service answer of the shared fixtures (tests check it with ORVEL_NEED_REAL_FIXTURE).
inline std::filesystem::path real_answer(const std::string& relative) {
    return REAL_FIXTURES / "5-service-answers" / relative;
}

// A recorded stream: one payload per line.
inline std::vector<std::string> real_stream_lines(const std::string& relative) {
    std::vector<std::string> lines;
    std::string text = read_file(real_answer(relative)), line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The recorded payloads as a stream body ("data: " lines).
inline std::string real_stream_body(const std::string& relative) {
    std::string out;
    for (const auto& line : real_stream_lines(relative)) out += "data: " + line + "\n\n";
    return out;
}

}  // namespace orvel::testing
