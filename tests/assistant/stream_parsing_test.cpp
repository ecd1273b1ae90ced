// The two stream readers on recorded and made-up streams, fed the way the network may cut them.
#include <gtest/gtest.h>

#include "assistant/anthropic_chat.h"
#include "assistant/openai_stream.h"
#include "assistant/sse_lines.h"
#include "sse_builders.h"
#include "support/event_recorder.h"

namespace orvel::testing {
namespace {

using assistant::PassResult;

// Feeds `body` in pieces of `piece` bytes (0: whole) through the line splitter into a reader.
template <class Reader>
PassResult read_stream(Reader& reader, const std::string& body, std::size_t piece = 0) {
    assistant::SseLines lines;
    auto sink = [&](std::string_view line) {
        auto data = assistant::sse_data(line);
        return !data || reader.take(*data);
    };
    if (piece == 0) {
        lines.feed(body, sink);
    } else {
        for (std::size_t at = 0; at < body.size(); at += piece)
            if (!lines.feed(std::string_view(body).substr(at, piece), sink)) break;
    }
    return reader.finish();
}

PassResult openai(const std::string& body, EventRecorder& events, std::size_t piece = 0) {
    assistant::OpenAiStream reader(events);
    return read_stream(reader, body, piece);
}

std::vector<std::string> texts_of(const EventRecorder& events, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& e : events.payloads("ai-stream"))
        if (e["kind"] == kind) out.push_back(e["text"].get<std::string>());
    return out;
}

TEST(OpenAiStream, RecordedToolCallStream) {
    ORVEL_NEED_REAL_FIXTURE(real_answer("openai-stream/issue-15789-step-1.chunks.txt"));
    EventRecorder events;
    auto pass = openai(real_stream_body("openai-stream/issue-15789-step-1.chunks.txt"), events);
    EXPECT_EQ(pass.text, "PRE_TOOL");
    // The first chunk's empty content sends nothing.
    EXPECT_EQ(texts_of(events, "content"), (std::vector<std::string>{"PRE", "_TOOL"}));
    ASSERT_EQ(pass.tool_calls.size(), 1u);
    EXPECT_EQ(pass.tool_calls[0].id, "call_NZa7xqfefoaMI2YYHowVXVlU");
    EXPECT_EQ(pass.tool_calls[0].name, "weather");
    EXPECT_EQ(pass.tool_calls[0].arguments, Json::object());
    // The usage-only chunk with an empty choices array.
    EXPECT_EQ(pass.usage.prompt_tokens, 58u);
    EXPECT_EQ(pass.usage.completion_tokens, 12u);
    EXPECT_EQ(pass.usage.total_tokens, 70u);
}

TEST(OpenAiStream, EverySplitOfTheBodyGivesTheSameResult) {
    // A Chinese character whose bytes any split may cut, a CRLF line, and tool fragments.
    const std::string body = sse({text_chunk("红石"), tool_chunk(1, "b", "read_file", R"({"pa)"),
                                  tool_chunk(0, "a", "list_dir", R"({"path":"logs"})"), tool_chunk(1, "", "", R"(th":"x"})")}) +
                             "data: " + text_chunk("粉").dump() + "\r\n\r\n";
    EventRecorder whole_events;
    const auto whole = openai(body, whole_events);
    ASSERT_EQ(whole.text, "红石");  // the line after [DONE] is not read
    for (std::size_t piece : {1, 2, 3, 5, 7, 64}) {
        EventRecorder events;
        auto pass = openai(body, events, piece);
        EXPECT_EQ(pass.text, whole.text) << "pieces of " << piece;
        EXPECT_EQ(texts_of(events, "content"), std::vector<std::string>{"红石"}) << "pieces of " << piece;
        ASSERT_EQ(pass.tool_calls.size(), 2u);
        // Slot order, whatever order the fragments came in.
        EXPECT_EQ(pass.tool_calls[0].name, "list_dir");
        EXPECT_EQ(pass.tool_calls[1].arguments, (Json{{"path", "x"}})) << "pieces of " << piece;
    }
}

TEST(OpenAiStream, LinesAndFields) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> content;  // the events, and joined the pass's text
        std::vector<std::string> reasoning;
    };
    const Json reasoning = {{"choices", {{{"delta", {{"reasoning_content", "想一想"}, {"content", ""}}}}}}};
    for (const auto& c : std::vector<Case>{
             {"done without a blank, trailing blanks, data after it in the same chunk",
              "data:" + text_chunk("a").dump() + "\ndata:[DONE]   \ndata: " + text_chunk("b").dump() + "\n", {"a"}, {}},
             {"no done line", sse({text_chunk("a"), text_chunk("b")}, false), {"a", "b"}, {}},
             {"crlf lines", "data: " + text_chunk("a").dump() + "\r\n\r\ndata: [DONE]\r\n", {"a"}, {}},
             {"comments, event and id lines, chunks that are not json",
              ": keep-alive\nevent: x\nid: 3\ndata: {not json\ndata: " + text_chunk("a").dump() + "\n", {"a"}, {}},
             {"a line without its line feed at the end is dropped", "data: " + text_chunk("a").dump(), {}, {}},
             {"reasoning goes to the page only", sse({reasoning, text_chunk("答")}), {"答"}, {"想一想"}},
         }) {
        EventRecorder events;
        auto pass = openai(c.body, events);
        std::string joined;
        for (const auto& piece : c.content) joined += piece;
        EXPECT_EQ(pass.text, joined) << c.name;
        EXPECT_EQ(texts_of(events, "content"), c.content) << c.name;
        EXPECT_EQ(texts_of(events, "reasoning"), c.reasoning) << c.name;
    }
}

TEST(OpenAiStream, ToolCallFragments) {
    EventRecorder events;
    auto pass = openai(sse({tool_chunk(0, "first", "list_dir", ""),
                            tool_chunk(0, "second", "read_file", ""),  // a later id and name replace
                            tool_chunk(0, "", "", ""),                 // empty ones change nothing
                            // no index: slot 0; arguments that are not JSON together
                            {{"choices", {{{"delta", {{"tool_calls", {{{"function", {{"arguments", "{\"pa"}}}}}}}}}}}},
                            tool_chunk(2, "c", "web_search", ""),  // never any arguments
                            usage_chunk(1, 2, 3), usage_chunk(4, 5, 9)}),
                       events);
    ASSERT_EQ(pass.tool_calls.size(), 2u);
    EXPECT_EQ(pass.tool_calls[0].id, "second");
    EXPECT_EQ(pass.tool_calls[0].name, "read_file");
    EXPECT_EQ(pass.tool_calls[0].arguments, Json::object());
    EXPECT_EQ(pass.tool_calls[1].id, "c");
    EXPECT_TRUE(pass.tool_calls[1].arguments.is_null());
    // Counts are replaced, not added.
    EXPECT_EQ(pass.usage.total_tokens, 9u);
}

TEST(AnthropicStream, RecordedToolUseStream) {
    ORVEL_NEED_REAL_FIXTURE(real_answer("anthropic-stream/anthropic-issue-11719-quoted-tool-input.chunks.txt"));
    EventRecorder events;
    assistant::AnthropicStream reader(events);
    auto pass = read_stream(reader, real_stream_body("anthropic-stream/anthropic-issue-11719-quoted-tool-input.chunks.txt"), 3);
    ASSERT_EQ(pass.tool_calls.size(), 1u);
    EXPECT_EQ(pass.tool_calls[0].id, "toolu_01Cr31vcGoeeRgi3Eo5Ds8qN");
    EXPECT_EQ(pass.tool_calls[0].name, "website_update");
    // Escaped quotes split across fragments, joined before parsing.
    const auto& input = pass.tool_calls[0].arguments;
    EXPECT_EQ(input["website_path"], "/home/user/pace-landing");
    EXPECT_NE(input["tasks"][0]["description"].get<std::string>().find("\"What should I do next after this run?\""),
              std::string::npos);
    EXPECT_EQ(input["tasks"][0]["passes"], false);
    EXPECT_EQ(pass.usage.prompt_tokens, 912u);
    EXPECT_EQ(pass.usage.completion_tokens, 118u);
    EXPECT_EQ(pass.usage.total_tokens, 1030u);
    EXPECT_TRUE(events.payloads("ai-stream").empty());
}

TEST(AnthropicStream, TextToolsAndTheEnd) {
    EventRecorder events;
    assistant::AnthropicStream reader(events);
    std::vector<Json> stream = anthropic_text("看日志");
    stream.pop_back();  // message_stop comes after the tool uses
    for (auto& e : anthropic_tool_use(1, "t1", "read_file", {"{\"pa", "th\": \"logs/", "latest.log\"}"})) stream.push_back(e);
    for (auto& e : anthropic_tool_use(2, "t2", "list_dir", {})) stream.push_back(e);
    stream.push_back({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "thinking_delta"}, {"thinking", "x"}}}});
    stream.push_back({{"type", "message_stop"}});
    stream.push_back({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", "after"}}}});
    auto pass = read_stream(reader, anthropic_sse(stream), 4);
    EXPECT_EQ(pass.text, "看日志");
    EXPECT_EQ(texts_of(events, "content"), std::vector<std::string>{"看日志"});
    ASSERT_EQ(pass.tool_calls.size(), 2u);
    EXPECT_EQ(pass.tool_calls[0].arguments, (Json{{"path", "logs/latest.log"}}));
    // No fragments at all: an empty object.
    EXPECT_EQ(pass.tool_calls[1].arguments, Json::object());
    EXPECT_EQ(pass.usage.total_tokens, 120u);
}

TEST(AnthropicAddress, TrailingVersionsAndSlashes) {
    EXPECT_EQ(assistant::anthropic_messages_address("https://api.anthropic.com/v1/"), "https://api.anthropic.com/v1/messages");
    EXPECT_EQ(assistant::anthropic_messages_address("https://proxy.example/v1/v1"), "https://proxy.example/v1/messages");
    EXPECT_EQ(assistant::anthropic_messages_address("https://proxy.example/api"), "https://proxy.example/api/v1/messages");
}

}  // namespace
}  // namespace orvel::testing
