// The web_search tool and the reference lookup against a fake MediaWiki.
#include <gtest/gtest.h>

#include "assistant/stream_request.h"
#include "assistant/wiki.h"
#include "core/utilities.h"
#include "sse_builders.h"
#include "support/fake_http_server.h"

namespace orvel::testing {
namespace {

class WikiSearch : public ::testing::Test {
protected:
    Result<std::string> search(const std::string& query) {
        return assistant::exec_web_search(endpoints, client, query);
    }
    void answer(const Json& search_answer, const Json& extracts_answer) {
        wiki.on("GET", "/api.php", [=](const HttpRequest& request) {
            return HttpResponse::json(request.query.find("list=search") != std::string::npos ? search_answer : extracts_answer);
        });
    }
    FakeHttpServer wiki;
    AssistantEndpoints endpoints{.wiki = wiki.base_url()};
    http::Client client = assistant::chat_client(std::chrono::seconds(10));
};

TEST_F(WikiSearch, HitsWithExtractsAndAddresses) {
    Json pages = Json::array({{{"title", "红石粉"}, {"extract", "  " + std::string(400, 'x') + "\n"}, {"fullurl", "https://wiki.example/w/红石粉"}},
                              {{"title", "Redstone Dust"}, {"extract", ""}},
                              {{"title", ""}, {"extract", "no title"}},
                              {{"title", "c"}}, {{"title", "d"}}, {{"title", "e"}}, {{"title", "f"}}});
    answer({{"query", {{"search", {{{"title", "红石粉"}}, {{"title", "Redstone Dust"}}, {{"title", 3}}}}}}},
           {{"query", {{"pages", pages}}}});
    auto result = search("  红石  ");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, "红石粉\n  " + std::string(300, 'x') + "…\n  https://wiki.example/w/红石粉\n\n" +
                           "Redstone Dust\n  " + wiki.base_url() + "/Redstone_Dust\n\n" +
                           "c\n  " + wiki.base_url() + "/c\n\nd\n  " + wiki.base_url() + "/d\n\ne\n  " + wiki.base_url() + "/e");
    const auto requests = wiki.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].query.find("srsearch=" + url_encode("红石") + "&srlimit=5&srprop=snippet"), std::string::npos);
    EXPECT_NE(requests[1].query.find("prop=extracts|info&exintro&explaintext&inprop=url&titles=" + url_encode("红石粉|Redstone Dust")),
              std::string::npos);
    EXPECT_EQ(requests[0].header("User-Agent"), assistant::WIKI_USER_AGENT);
}

TEST_F(WikiSearch, TextsThatAreNoHits) {
    answer({{"query", {{"search", Json::array()}}}}, Json::object());
    EXPECT_EQ(*search(" \t "), "（搜索关键词为空）");
    EXPECT_TRUE(wiki.requests().empty());
    EXPECT_EQ(*search("nothing"), "（未在 Minecraft Wiki 中找到相关结果）");
    EXPECT_EQ(wiki.requests().size(), 1u);
}

TEST_F(WikiSearch, TheRecordedSearchAnswerGivesItsTitles) {
    const auto path = real_answer("mediawiki/wikipedia-list-search-Computing.json");
    ORVEL_NEED_REAL_FIXTURE(path);
    auto recorded = parse_json(read_file(path));
    ASSERT_TRUE(recorded);
    answer(*recorded, {{"query", {{"pages", {{{"title", "Computing"}, {"extract", "Computing is any goal-oriented activity."}}}}}}});
    auto result = search("Computing");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, "Computing\n  Computing is any goal-oriented activity.\n  " + wiki.base_url() + "/Computing");
    EXPECT_NE(wiki.requests()[1].query.find("titles=Computing%7CCloud%20computing"), std::string::npos);
}

TEST_F(WikiSearch, Failures) {
    wiki.serve("/api.php", "<html>not json</html>");
    auto not_json = search("x");
    ASSERT_FALSE(not_json);
    EXPECT_TRUE(not_json.error().message.starts_with("解析 Wiki 搜索响应失败: ")) << not_json.error().message;
    endpoints.wiki = "http://127.0.0.1:9";
    auto down = search("x");
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().message.starts_with("Wiki 搜索请求失败: ")) << down.error().message;
}

// The search answers, then the extracts answer stops part-way: the second request's own message.
TEST_F(WikiSearch, AnExtractsRequestWithoutAWholeReply) {
    wiki.on("GET", "/api.php", [](const HttpRequest& request) {
            if (request.query.find("list=search") != std::string::npos)
                return HttpResponse::json({{"query", {{"search", {{{"title", "a"}}}}}}});
            return HttpResponse::json({{"query", {{"pages", {{{"title", "a"}, {"extract", std::string(400, 'x')}}}}}}});
        })
        .stall(std::chrono::seconds(5), 100);  // the search answer is shorter than that and comes whole
    const http::Client quick = assistant::chat_client(std::chrono::milliseconds(500));
    auto result = assistant::exec_web_search(endpoints, quick, "a");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Wiki 摘要请求失败: ")) << result.error().message;
}

TEST_F(WikiSearch, AnExtractsAnswerThatIsNotJson) {
    wiki.on("GET", "/api.php", [](const HttpRequest& request) {
        if (request.query.find("list=search") != std::string::npos)
            return HttpResponse::json({{"query", {{"search", {{{"title", "a"}}}}}}});
        return HttpResponse::text("oops", 503);
    });
    auto result = search("a");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("解析 Wiki 摘要响应失败: ")) << result.error().message;
}

TEST_F(WikiSearch, TheReferenceLookupFailsSilently) {
    endpoints.wiki = "http://127.0.0.1:9";
    EXPECT_EQ(assistant::ai_wiki_context(endpoints, assistant::wiki_context_client(std::chrono::seconds(2)), "x"), "");
}

}  // namespace
}  // namespace orvel::testing
