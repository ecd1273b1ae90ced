// Text reaches the page while the service is still writing: each piece is handed over only after
// the event for the one before it has been seen.
#include <future>

#include <gtest/gtest.h>

#include "assistant_fixture.h"
#include "gated_stream_server.h"
#include "sse_builders.h"

namespace orvel::testing {
namespace {

class LiveStream : public AssistantFixture {};

bool saw_text(const EventRecorder& events, const std::string& text) {
    return events.wait_until([&](const std::vector<RecordedEvent>& all) {
        for (const auto& e : all)
            if (e.name == "ai-stream" && e.payload.value("text", std::string()) == text) return true;
        return false;
    });
}

TEST_F(LiveStream, EachDeltaIsSentBeforeTheNextChunkExists) {
    for (const char* provider : {"openai", "anthropic"}) {
        events.clear();
        GatedStreamServer service;
        configure(service.base_url(), provider);
        auto answer = std::async(std::launch::async, [&] { return ask("x"); });
        const bool openai = std::string(provider) == "openai";
        auto piece = [&](const std::string& text) {
            return openai ? "data: " + text_chunk(text).dump() + "\n\n"
                          : anthropic_sse({{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}}});
        };
        service.send(piece("第一段"));
        ASSERT_TRUE(saw_text(events, "第一段")) << provider << ": the first delta waited for more of the stream";
        // The next event's bytes in two writes, cut inside a character.
        const std::string second = piece("第二段");
        const auto cut = second.find("二") + 1;
        service.send(second.substr(0, cut));
        service.send(second.substr(cut));
        ASSERT_TRUE(saw_text(events, "第二段")) << provider;
        service.send(openai ? std::string("data: [DONE]\n\n") : anthropic_sse({{{"type", "message_stop"}}}));
        service.finish();
        auto result = answer.get();
        ASSERT_TRUE(result) << provider << ": " << result.error().message;
        EXPECT_EQ((*result)["reply"], "第一段第二段") << provider;
    }
}

}  // namespace
}  // namespace orvel::testing
