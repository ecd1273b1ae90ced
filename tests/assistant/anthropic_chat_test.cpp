// The chat command on the Anthropic Messages path.
#include <gtest/gtest.h>

#include "assistant_fixture.h"
#include "sse_builders.h"

namespace orvel::testing {
namespace {

class AnthropicChat : public AssistantFixture {
protected:
    void SetUp() override {
        AssistantFixture::SetUp();
        configure(service.base() + "/v1/", "anthropic");
    }
    FakeChatService service{"/v1/messages"};
};

std::vector<Json> joined(std::vector<Json> a, const std::vector<Json>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(AnthropicChat, ARequestInTheMessagesForm) {
    wiki.set({"末影人"}, Json::array({{{"title", "末影人"}, {"extract", "末影人是中立生物。"}}}));
    service.reply(anthropic_sse(anthropic_text("你好", 100, 20)));
    auto answer = chat(Json::array({{{"role", "user"}, {"content", "末影人"}}, {{"role", "assistant"}, {"content", "嗯"}},
                                    {{"role", "user"}, {"content", "再说说"}}}));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["reply"], "你好");
    EXPECT_EQ((*answer)["usage"], (Json{{"promptTokens", 100}, {"completionTokens", 20}, {"totalTokens", 120}}));
    const auto request = service.requests().at(0);
    EXPECT_EQ(request.header("x-api-key"), TEST_KEY);
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.has_header("Authorization"));
    const Json body = service.body(0);
    EXPECT_EQ(body["max_tokens"], 8192);
    EXPECT_FALSE(body.contains("tool_choice"));
    EXPECT_EQ(body["tools"][0]["name"], "list_dir");
    EXPECT_TRUE(body["tools"][0].contains("input_schema"));
    // The prompt, two line feeds, the wiki text: the system messages joined.
    const std::string system = body["system"];
    EXPECT_NE(system.find("。\n\n以下是用户问题相关的 Minecraft Wiki 参考资料"), std::string::npos) << system;
    EXPECT_EQ(body["messages"], (Json::array({{{"content", "末影人"}, {"role", "user"}},
                                              {{"content", "嗯"}, {"role", "assistant"}},
                                              {{"content", "再说说"}, {"role", "user"}}})));
}

TEST_F(AnthropicChat, ToolUsesRunBetweenPassesAndTheirResultsGoBackAsAUserTurn) {
    write_file(game_dir() / "logs/latest.log", "日志");
    auto first = anthropic_text("我看看。", 10, 2);
    first.pop_back();
    service.reply(anthropic_sse(joined(joined(first, anthropic_tool_use(1, "t1", "read_file", {"{\"path\":", "\"logs/latest.log\"}"})),
                                       {{{"type", "message_stop"}}})));
    // A pass with only a call and no message_stop (the body just ends).
    service.reply(anthropic_sse(anthropic_tool_use(0, "t2", "list_dir", {})));
    service.reply(anthropic_sse(anthropic_text("好了", 30, 4)));
    auto answer = ask("日志");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["reply"], "我看看。好了");
    EXPECT_EQ((*answer)["usage"], (Json{{"promptTokens", 40}, {"completionTokens", 6}, {"totalTokens", 46}}));
    const Json second = service.body(1)["messages"];
    EXPECT_EQ(second[1], (Json{{"content",
                                {{{"text", "我看看。"}, {"type", "text"}},
                                 {{"id", "t1"}, {"input", {{"path", "logs/latest.log"}}}, {"name", "read_file"}, {"type", "tool_use"}}}},
                               {"role", "assistant"}}));
    EXPECT_EQ(second[2], (Json{{"content", {{{"content", "日志"}, {"tool_use_id", "t1"}, {"type", "tool_result"}}}}, {"role", "user"}}));
    const Json third = service.body(2)["messages"];
    // No text in that pass: no text block.
    EXPECT_EQ(third[3]["content"], (Json::array({{{"id", "t2"}, {"input", Json::object()}, {"name", "list_dir"}, {"type", "tool_use"}}})));
}

TEST_F(AnthropicChat, AProposalComesBackWithoutAnotherRequest) {
    const Json operations = {{"operations", {{{"action", "delete_file"}, {"path", "mods/bad.jar"}}}}};
    service.reply(anthropic_sse(anthropic_tool_use(0, "", "modify_files", {operations.dump()})));
    auto answer = ask("删掉坏模组");
    ASSERT_TRUE(answer) << answer.error().message;
    // Calls without an identifier are not refused on this path.
    EXPECT_EQ((*answer)["toolCalls"], (Json::array({{{"id", ""}, {"name", "modify_files"}, {"arguments", operations}}})));
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(AnthropicChat, ProviderChoice) {
    struct Case {
        const char* name;
        std::string provider;
        bool anthropic;
    };
    FakeChatService openai{"/v1/chat/completions"};
    for (const auto& c : std::vector<Case>{{"exact", "anthropic", true}, {"capital A", "Anthropic", false}, {"deepseek", "deepseek", false}}) {
        configure((c.anthropic ? service.base() : openai.base()) + "/v1", c.provider);
        if (c.anthropic) service.reply(anthropic_sse(anthropic_text("a")));
        else openai.reply(text_pass("o"));
        auto answer = ask("x");
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
        EXPECT_EQ((*answer)["reply"], c.anthropic ? "a" : "o") << c.name;
    }
}

// The base address alone chooses the Messages form: a provider that says otherwise, with an address on
// Anthropic's domain, still gets the Anthropic request (its path, its key header, no Bearer).
TEST_F(AnthropicChat, AnAddressOnAnthropicsDomainChoosesItWhateverTheProvider) {
    FakeChatService by_address{"/api.anthropic.com/v1/messages"};
    configure(by_address.base() + "/api.anthropic.com/v1", "openai");
    by_address.reply(anthropic_sse(anthropic_text("from the messages form")));
    auto answer = ask("x");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["reply"], "from the messages form");
    ASSERT_EQ(by_address.requests().size(), 1u);
    const HttpRequest request = by_address.requests()[0];
    EXPECT_EQ(request.header("x-api-key"), TEST_KEY);
    EXPECT_EQ(request.header("Authorization"), "");
    EXPECT_TRUE(by_address.body(0).contains("max_tokens")) << by_address.body(0).dump();
}

TEST_F(AnthropicChat, ErrorsUseTheSameMessages) {
    service.reply(HttpResponse::text(R"({"type":"error","error":{"type":"authentication_error"}})", 401));
    auto answer = ask("x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message,
              R"(AI 服务返回错误（HTTP 401 Unauthorized）: {"type":"error","error":{"type":"authentication_error"}})");
}

}  // namespace
}  // namespace orvel::testing
