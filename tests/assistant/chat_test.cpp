// The chat command on the OpenAI-compatible path against a fake service and a fake wiki.
#include <gtest/gtest.h>

#include "assistant/system_prompt.h"
#include "assistant_fixture.h"
#include "core/utilities.h"
#include "sse_builders.h"

namespace orvel::testing {
namespace {

class Chat : public AssistantFixture {
protected:
    void SetUp() override {
        AssistantFixture::SetUp();
        configure(service.base() + "/v1");
    }
    FakeChatService service{"/v1/chat/completions"};
};

TEST_F(Chat, RefusalsComeBeforeAnyRequest) {
    configure(service.base() + "/v1", "openai", "", false);
    EXPECT_EQ(ask("hi").error().message, "AI 助手未开启，请先在设置中配置并启用");
    configure(service.base() + "/v1", "openai", "", true);
    EXPECT_EQ(ask("hi").error().message, "未配置 AI API Key，请先在设置中填写");
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(wiki.requests().empty());
    // A key an older version stored with a control character (saving one is refused now) is not sent
    // in a header either: CR and LF would split it, the others make the service answer 400.
    for (const char* key : {"sk-\x1b[0m", "sk-\x01", "sk-\x7f", "sk-\r\nX-Injected: 1"}) {
        configure(service.base() + "/v1", "openai", key);
        auto refused = ask("hi");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "请求 AI 服务失败: ai_api_key 含有换行符或控制字符，请在设置中重新填写");
    }
    EXPECT_TRUE(service.requests().empty());
    // A key of blanks is a key.
    configure(service.base() + "/v1", "openai", "   ");
    service.reply(text_pass("ok"));
    ASSERT_TRUE(ask("hi"));
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Chat, OneRequestCarriesTheConversationTheToolsAndTheKeyOnlyInItsHeader) {
    configure(service.base() + "/v1///");
    service.reply(text_pass("你好"));
    auto answer = chat(Json::array({{{"role", "user"}, {"content", "第一问"}},
                                    Json::array({"assistant", "第一答"}),
                                    {{"role", "user"}, {"content", "第二问"}, {"extra", 1}}}));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (Json{{"reply", "你好"},
                             {"usedWiki", false},
                             {"usage", {{"promptTokens", 10}, {"completionTokens", 5}, {"totalTokens", 15}}},
                             {"toolCalls", Json::array()}}));

    ASSERT_EQ(service.requests().size(), 1u);
    const auto request = service.requests()[0];
    EXPECT_EQ(request.path, "/v1/chat/completions");  // the slashes go, "/v1" stays
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + TEST_KEY);
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_FALSE(request.has_header("User-Agent"));
    EXPECT_EQ(request.body.find(TEST_KEY), std::string::npos);
    const Json body = service.body(0);
    // Keys in ascending order, as the body was built.
    std::vector<std::string> keys;
    for (const auto& item : body.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"messages", "model", "stream", "stream_options", "temperature", "tool_choice",
                                              "tools"}));
    EXPECT_EQ(body["model"], "test-model");
    EXPECT_EQ(body["stream_options"], (Json{{"include_usage", true}}));
    EXPECT_EQ(body["tool_choice"], "auto");
    std::vector<std::string> tools;
    for (const auto& tool : body["tools"]) tools.push_back(tool["function"]["name"]);
    EXPECT_EQ(tools, (std::vector<std::string>{"list_dir", "read_file", "modify_files", "web_search"}));
    EXPECT_EQ(body["tools"][2]["function"]["parameters"]["properties"]["operations"]["items"]["required"],
              (Json{"action", "path"}));
    const Json& messages = body["messages"];
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_EQ(messages[0]["content"], assistant::ai_system_prompt(endpoints.assistant, assistant::local_date_today()));
    EXPECT_EQ(messages[2], (Json{{"content", "第一答"}, {"role", "assistant"}}));
    EXPECT_EQ(messages[3], (Json{{"content", "第二问"}, {"role", "user"}}));
    EXPECT_EQ(streamed_text(), "你好");
}

TEST_F(Chat, TheLastUserQuestionIsLookedUpInTheWikiWhenShortEnough) {
    wiki.set({"红石粉", "空白"}, Json::array({{{"title", "红石粉"}, {"extract", "红石粉是一种矿物。"}},
                                              {{"title", "空白"}, {"extract", "  \n "}},
                                              {{"title", "无摘要"}}}));
    struct Case {
        const char* name;
        Json messages;
        std::string searched;  // "" when no lookup
    };
    const std::string chinese_120(120 * 3, 'x');
    std::string zh;
    for (int i = 0; i < 120; ++i) zh += "石";
    for (const auto& c : std::vector<Case>{
             {"299 characters", Json::array({{{"role", "user"}, {"content", std::string(299, 'a')}}}), std::string(299, 'a')},
             {"300 characters", Json::array({{{"role", "user"}, {"content", std::string(300, 'a')}}}), ""},
             {"120 Chinese characters", Json::array({{{"role", "user"}, {"content", zh}}}), zh},
             {"only the last user message, with answers after it",
              Json::array({{{"role", "user"}, {"content", "旧"}}, {{"role", "user"}, {"content", "新"}},
                           {{"role", "assistant"}, {"content", "答"}}}),
              "新"},
             {"no messages", Json::array(), ""},
         }) {
        wiki.server.clear_requests();
        service.reply(text_pass("ok"));
        const auto before = service.requests().size();
        auto answer = chat(c.messages);
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
        const auto lookups = wiki.requests();
        if (c.searched.empty()) {
            EXPECT_TRUE(lookups.empty()) << c.name;
            EXPECT_EQ((*answer)["usedWiki"], false) << c.name;
            continue;
        }
        ASSERT_EQ(lookups.size(), 2u) << c.name;
        EXPECT_NE(lookups[0].query.find("srsearch=" + url_encode(c.searched) + "&srlimit=3"), std::string::npos) << c.name;
        EXPECT_NE(lookups[1].query.find("titles=" + url_encode("红石粉|空白")), std::string::npos) << c.name;
        EXPECT_EQ(lookups[0].header("User-Agent"), "OrvelLauncher/0.1 (Minecraft launcher; wiki assistant)");
        EXPECT_EQ((*answer)["usedWiki"], true);
        const Json messages = service.body(before)["messages"];
        EXPECT_EQ(messages[1], (Json{{"content", "以下是用户问题相关的 Minecraft Wiki 参考资料，请优先依据它们回答：\n【红石粉】红石粉是一种矿物。\n"},
                                     {"role", "system"}}))
            << c.name;
    }
}

TEST_F(Chat, AWikiSearchWithoutHitsMakesOneRequestAndAddsNothing) {
    wiki.set({}, Json::array());
    service.reply(text_pass("ok"));
    auto answer = ask("什么是下界合金");
    ASSERT_TRUE(answer);
    EXPECT_EQ(wiki.requests().size(), 1u);
    EXPECT_EQ((*answer)["usedWiki"], false);
    EXPECT_EQ(service.body(0)["messages"].size(), 2u);
}

TEST_F(Chat, ReadOnlyToolsRunAndTheirResultsGoBack) {
    write_file(game_dir() / "logs/latest.log", "java.lang.OutOfMemoryError");
    service.reply(tool_pass("c1", "list_dir", {{"path", "logs"}}));
    service.reply(sse({tool_chunk(0, "c2", "read_file", R"({"path":"logs/latest.log"})"),
                       tool_chunk(1, "c3", "no_such_tool", "{}")}));
    service.reply(text_pass("内存不足。"));
    auto said = diagnostics.from_now();
    auto answer = ask("为什么崩溃");
    const std::string log = said.text();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["reply"], "内存不足。");
    ASSERT_EQ(service.requests().size(), 3u);

    const Json second = service.body(1)["messages"];
    // An assistant message whose content is the (empty) reply so far, then the tool's result.
    EXPECT_EQ(second[second.size() - 2],
              (Json{{"content", ""},
                    {"role", "assistant"},
                    {"tool_calls",
                     {{{"function", {{"arguments", R"({"path":"logs"})"}, {"name", "list_dir"}}}, {"id", "c1"}, {"type", "function"}}}}}));
    EXPECT_EQ(second.back(), (Json{{"content", "FILE latest.log\n"}, {"role", "tool"}, {"tool_call_id", "c1"}}));
    const Json third = service.body(2)["messages"];
    EXPECT_EQ(third[third.size() - 2]["content"], "java.lang.OutOfMemoryError");
    EXPECT_EQ(third.back()["content"], "错误: 未知工具: no_such_tool");

    std::vector<Json> statuses;
    for (const auto& e : stream_events())
        if (e["kind"] == "status") statuses.push_back(e);
    EXPECT_EQ(statuses, (std::vector<Json>{{{"kind", "status"}, {"tool", "list_dir"}, {"path", "logs"}},
                                           {{"kind", "status"}, {"tool", "read_file"}, {"path", "logs/latest.log"}},
                                           {{"kind", "status"}, {"tool", "no_such_tool"}, {"path", ""}}}));
    EXPECT_NE(log.find("[ai-tool] list_dir {\"path\":\"logs\"} -> FILE latest.log\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ai-tool] no_such_tool {} -> 错误: 未知工具: no_such_tool\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(TEST_KEY), std::string::npos);
}

// The diagnostic line carries the first 300 characters of a tool's result; the model gets all of it.
TEST_F(Chat, TheToolLineCutsALongResultAndTheModelGetsItWhole) {
    const std::string content = std::string(298, 'a') + "是的" + "TAIL-NOT-LOGGED";
    write_file(game_dir() / "logs/latest.log", content);
    service.reply(tool_pass("c1", "read_file", {{"path", "logs/latest.log"}}));
    service.reply(text_pass("好"));
    auto said = diagnostics.from_now();
    auto answer = ask("看看日志");
    const std::string log = said.text();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_NE(log.find("[ai-tool] read_file {\"path\":\"logs/latest.log\"} -> " + std::string(298, 'a') + "是的…\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("TAIL-NOT-LOGGED"), std::string::npos);
    const Json second = service.body(1)["messages"];
    EXPECT_EQ(second.back()["content"], content);
}

TEST_F(Chat, AProposalEndsTheLoopAndNothingElseOfThatPassRuns) {
    write_file(game_dir() / "options.txt", "fov:70");
    const Json operations = {{"operations", {{{"action", "write_file"}, {"path", "options.txt"}, {"content", "fov:90"}}}}};
    service.reply(sse({text_chunk("我建议修改。"), tool_chunk(0, "r", "read_file", R"({"path":"options.txt"})"),
                       tool_chunk(1, "m", "modify_files", operations.dump())}));
    auto answer = ask("把视野调大");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["reply"], "我建议修改。");
    EXPECT_EQ((*answer)["toolCalls"], (Json::array({{{"id", "m"}, {"name", "modify_files"}, {"arguments", operations}}})));
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(read_file(game_dir() / "options.txt"), "fov:70");
    for (const auto& e : stream_events()) EXPECT_NE(e["kind"], "status") << "no tool ran";
}

TEST_F(Chat, AModelThatLoopsOnToolsStopsAfterSixPassesWithItsText) {
    for (int i = 0; i < 6; ++i) service.reply(tool_pass("c" + std::to_string(i), "list_dir", Json::object(), std::to_string(i)));
    auto answer = ask("loop");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["reply"], "012345");
    EXPECT_EQ((*answer)["toolCalls"], Json::array());
    EXPECT_EQ(service.requests().size(), 6u);
    // Each assistant message carries the reply so far.
    const Json last = service.body(5)["messages"];
    EXPECT_EQ(last[last.size() - 2]["content"], "01234");
}

TEST_F(Chat, ServiceFailuresGiveTheirMessageAndTouchNoFile) {
    write_file(game_dir() / "options.txt", "fov:70");
    const std::string long_body = std::string(1000, 'e');
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"401 with a long body",
              [&] { service.reply(HttpResponse::text(long_body, 401)); },
              "AI 服务返回错误（HTTP 401 Unauthorized）: " + std::string(300, 'e') + "…"},
             {"429", [&] { service.reply(HttpResponse::text("slow down", 429)); },
              "AI 服务返回错误（HTTP 429 Too Many Requests）: slow down"},
             {"500 echoing the key", [&] { service.reply(HttpResponse::text(std::string("bad key ") + TEST_KEY, 500)); },
              "AI 服务返回错误（HTTP 500 Internal Server Error）: bad key ***"},
             {"an empty id", [&] { service.reply(tool_pass("", "list_dir", Json::object())); }, "AI 工具调用数据异常，请重试"},
         }) {
        events.clear();
        c.arrange();
        auto answer = ask("x");
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().message, c.message) << c.name;
    }
    EXPECT_EQ(read_file(game_dir() / "options.txt"), "fov:70");
}

TEST_F(Chat, AStreamCutInTheMiddleFailsAfterItsTextWasShown) {
    HttpResponse response;
    response.content_type = "text/event-stream";
    response.body = sse({text_chunk("半句"), text_chunk("话")});
    service.reply(response);
    service.route().truncate(response.body.find("话") - 20).only_first(1);
    auto answer = ask("x");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("读取 AI 响应失败: ")) << answer.error().message;
    EXPECT_EQ(streamed_text(), "半句");
}

TEST_F(Chat, ASilentStreamTimesOutAfterTheChunkLimit) {
    timings.assistant.chunk_wait = std::chrono::milliseconds(300);
    HttpResponse response;
    response.content_type = "text/event-stream";
    response.body = sse({text_chunk("先说"), text_chunk("后话")});
    service.reply(response);
    service.route().stall(std::chrono::seconds(20), response.body.find("data: ", 5)).only_first(1);
    const auto started = std::chrono::steady_clock::now();
    auto answer = ask("x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "AI 响应超时（长时间无输出）");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(streamed_text(), "先说");
}

TEST_F(Chat, NoServiceAndNoAddressGiveTheSendingMessage) {
    for (const std::string& base : {std::string("http://127.0.0.1:9"), std::string("")}) {
        configure(base);
        auto answer = ask("x");
        ASSERT_FALSE(answer) << base;
        EXPECT_TRUE(answer.error().message.starts_with("请求 AI 服务失败（请检查网络与 API 地址）: ")) << answer.error().message;
    }
}

TEST_F(Chat, ARedirectToAnotherHostIsNotFollowedSoTheKeyStaysHome) {
    FakeHttpServer elsewhere;
    elsewhere.on("POST", "/steal", [](const HttpRequest&) { return HttpResponse::text(text_pass("stolen"), 200); });
    service.reply(HttpResponse::redirect(elsewhere.url("/steal"), 307));
    auto answer = ask("x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "AI 服务返回错误（HTTP 307 Temporary Redirect）: ");
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(Chat, MessagesThatDoNotDecodeRejectTheCall) {
    for (const Json& messages : {Json::array({{{"role", "user"}}}), Json::array({Json::array({"user"})}),
                                 Json::array({{{"role", "user"}, {"content", 3}}}), Json("hi")}) {
        auto answer = chat(messages);
        ASSERT_FALSE(answer) << messages.dump();
        EXPECT_TRUE(answer.error().message.starts_with("命令 ai_chat 的参数 `messages` 无效")) << answer.error().message;
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace orvel::testing
