// The settings form's model list against a fake models endpoint.
#include <gtest/gtest.h>

#include "assistant/model_list.h"
#include "assistant_fixture.h"

namespace orvel::testing {
namespace {

class ModelList : public AssistantFixture {
protected:
    Result<Json> models(const std::string& base, const std::string& provider, const std::string& key = TEST_KEY) {
        return call("list_ai_models", {{"baseUrl", base}, {"apiKey", key}, {"provider", provider}});
    }
    FakeHttpServer service;
};

TEST(ModelsAddress, VersionSuffixesAndProviders) {
    struct Case {
        std::string base, provider, expected;
    };
    for (const auto& c : std::vector<Case>{
             {"https://api.example.com/v1/", "openai", "https://api.example.com/v1/models"},
             {"https://api.example.com/v1/", "anthropic", "https://api.example.com/v1/models"},
             {"https://proxy.example/v1/v1", "anthropic", "https://proxy.example/v1/v1/models"},
             {"https://api.anthropic.com", "openai", "https://api.anthropic.com/v1/models"},
             {"https://proxy.example/v1", "Anthropic", "https://proxy.example/v1/models"},
         })
        EXPECT_EQ(assistant::models_address({c.base, "k", c.provider}), c.expected) << c.base << " " << c.provider;
}

TEST_F(ModelList, IdentifiersInTheServiceOrder) {
    service.serve_json("/v1/models", {{"object", "list"},
                                      {"data", {{{"id", "b-model"}}, {{"id", 7}}, {{"name", "no id"}}, {{"id", "a-model"}}, {{"id", "b-model"}}}}});
    auto answer = models(service.url("/v1/"), "openai");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (Json{{"models", {"b-model", "a-model", "b-model"}}}));
    const auto request = service.requests().at(0);
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + TEST_KEY);
    EXPECT_FALSE(request.has_header("User-Agent"));
}

// A key that would break its header is refused where it enters, naming the setting the form holds
// it in; the service never sees the request (a CR LF in it would arrive there as a header of its own).
TEST_F(ModelList, AKeyWithALineBreakOrControlCharacterIsRefusedBeforeAnyRequest) {
    service.serve_json("/v1/models", {{"data", {{{"id", "b-model"}}}}});
    for (const char* provider : {"openai", "anthropic"})
        for (std::string key : {"sk-1\r\nX-Injected: 1", "sk-1\n", "sk-1\r", "sk\x01"}) {
            auto answer = models(service.url("/v1"), provider, key);
            ASSERT_FALSE(answer) << provider << " " << key;
            EXPECT_EQ(answer.error().message, "请求模型列表失败: ai_api_key 含有换行符或控制字符");
        }
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(ModelList, TheAnthropicListUsesItsHeaders) {
    service.serve_json("/v1/models", {{"data", {{{"id", "claude-x"}}}}});
    auto answer = models(service.url("/v1"), "anthropic", "");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (Json{{"models", {"claude-x"}}}));
    const auto request = service.requests().at(0);
    EXPECT_TRUE(request.has_header("x-api-key"));
    EXPECT_EQ(request.header("x-api-key"), "");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.has_header("Authorization"));
}

TEST_F(ModelList, AnAnswerWithoutDataIsAnEmptyListAndOneThatIsNotJsonFails) {
    service.serve_json("/models", {{"object", "list"}});
    EXPECT_EQ(*models(service.base_url(), "openai"), (Json{{"models", Json::array()}}));
    service.serve("/models", "<html>");
    auto answer = models(service.base_url(), "openai");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("解析模型列表失败: ")) << answer.error().message;
}

TEST_F(ModelList, ALongErrorBodyIsCutAndAnEchoedKeyHidden) {
    service.on("GET", "/models", [](const HttpRequest&) {
        return HttpResponse::text(std::string("key ") + TEST_KEY + " " + std::string(400, 'x'), 401);
    });
    auto answer = models(service.base_url(), "openai");
    ASSERT_FALSE(answer);
    const std::string shown = "key *** " + std::string(292, 'x') + "…";
    EXPECT_EQ(answer.error().message, "获取模型列表失败（HTTP 401 Unauthorized）: " + shown);
}

// A refusal whose body is cut off part-way, or stops coming, is still the refusal: its status with
// an empty text, never the message of a request that got no answer.
TEST_F(ModelList, ARefusalWhoseBodyCannotBeReadStillGivesItsStatus) {
    timings.assistant.models_total = std::chrono::milliseconds(500);
    service.on("GET", "/models", [](const HttpRequest&) { return HttpResponse::text(std::string(200, 'e'), 503); })
        .truncate(20);
    auto cut = models(service.base_url(), "openai");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "获取模型列表失败（HTTP 503 Service Unavailable）: ");
    service.on("GET", "/v1/models", [](const HttpRequest&) { return HttpResponse::text(std::string(200, 'e'), 401); })
        .stall(std::chrono::seconds(5), 10);
    auto stalled = models(service.base_url(), "anthropic");
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().message, "获取模型列表失败（HTTP 401 Unauthorized）: ");
    // A success whose body is cut off is no answer.
    service.serve_json("/models", {{"data", Json::array({Json{{"id", "a-model-with-a-long-name"}}})}}).truncate(10);
    auto broken = models(service.base_url(), "openai");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("请求模型列表失败（请检查 API 地址与网络）: ")) << broken.error().message;
}

TEST_F(ModelList, NoAnswerInTimeGivesEachPathsRequestMessage) {
    timings.assistant.models_total = std::chrono::milliseconds(300);
    service.serve_json("/models", {{"data", Json::array()}}).delay(std::chrono::seconds(20));
    service.serve_json("/v1/models", {{"data", Json::array()}}).delay(std::chrono::seconds(20));
    auto openai = models(service.base_url(), "openai");
    ASSERT_FALSE(openai);
    EXPECT_TRUE(openai.error().message.starts_with("请求模型列表失败（请检查 API 地址与网络）: ")) << openai.error().message;
    auto anthropic = models(service.base_url(), "anthropic");
    ASSERT_FALSE(anthropic);
    EXPECT_TRUE(anthropic.error().message.starts_with("请求模型列表失败: ")) << anthropic.error().message;
}

TEST_F(ModelList, ARedirectIsNotFollowed) {
    FakeHttpServer elsewhere;
    elsewhere.serve_json("/models", {{"data", {{{"id", "x"}}}}});
    service.serve("/models", "").redirect(elsewhere.url("/models"), 302);
    auto answer = models(service.base_url(), "openai");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "获取模型列表失败（HTTP 302 Found）: ");
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

}  // namespace
}  // namespace orvel::testing
