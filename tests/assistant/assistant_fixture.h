#pragma once
// The core with the assistant's commands, a fake chat service (OpenAI-compatible or Anthropic) that
// answers each pass from a queue and records what it was sent, and a fake MediaWiki.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assistant/commands.h"
#include "core/core_fixture.h"
#include "support/fake_http_server.h"

namespace orvel::testing {

inline constexpr const char* TEST_KEY = "sk-test-0123456789-secret";

// Answers POSTs to `path` with the queued stream bodies in order; a request past the queue gets 500.
class FakeChatService {
public:
    explicit FakeChatService(std::string path)
        : route_(server.on("POST", path, [this](const HttpRequest& request) { return answer(request); })) {}
    void reply(std::string body) {
        HttpResponse response;
        response.body = std::move(body);
        response.content_type = "text/event-stream";
        reply(std::move(response));
    }
    void reply(HttpResponse response) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(response));
    }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The JSON body of the n-th request.
    Json body(std::size_t n) const {
        auto all = requests();
        EXPECT_LT(n, all.size());
        if (n >= all.size()) return Json();
        auto parsed = parse_json(all[n].body);
        EXPECT_TRUE(parsed) << all[n].body;
        return parsed ? *parsed : Json();
    }
    RouteHandle& route() { return route_; }
    std::string base() const { return server.base_url(); }

    FakeHttpServer server;

private:
    HttpResponse answer(const HttpRequest& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (queue_.empty()) return HttpResponse::text("no pass queued", 500);
        HttpResponse next = std::move(queue_.front());
        queue_.pop_front();
        return next;
    }

    RouteHandle route_;
    mutable std::mutex mutex_;  // guards queue_ and requests_
    std::deque<HttpResponse> queue_;
    std::vector<HttpRequest> requests_;
};

// A MediaWiki API at /api.php: searches find `titles`, extracts come from `pages`.
class FakeWiki {
public:
    FakeWiki() {
        server.on("GET", "/api.php", [this](const HttpRequest& request) {
            std::lock_guard lock(mutex_);
            if (request.query.find("list=search") != std::string::npos) {
                Json hits = Json::array();
                for (const auto& t : titles) hits.push_back({{"ns", 0}, {"title", t}, {"snippet", "<span>" + t + "</span>"}});
                return HttpResponse::json({{"batchcomplete", ""}, {"query", {{"search", hits}}}});
            }
            return HttpResponse::json({{"batchcomplete", true}, {"query", {{"pages", pages}}}});
        });
    }
    void set(std::vector<std::string> found, Json extracts) {
        std::lock_guard lock(mutex_);
        titles = std::move(found);
        pages = std::move(extracts);
    }
    std::vector<HttpRequest> requests() const { return server.requests_to("/api.php"); }
    AssistantEndpoints endpoints() const { return {.wiki = server.base_url()}; }

    FakeHttpServer server;

private:
    mutable std::mutex mutex_;  // guards titles and pages
    std::vector<std::string> titles;
    Json pages = Json::array();
};

class AssistantFixture : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        endpoints = offline_endpoints();
        endpoints.assistant = wiki.endpoints();
        timings.assistant.chunk_wait = std::chrono::seconds(10);
        context = std::make_unique<CommandContext>(CommandContext{*state, events, opener, endpoints, timings, nullptr});
        assistant::register_assistant_commands(table, diagnostics);
        std::filesystem::create_directories(game_dir());
    }

    // The assistant switched on against `base` with the test key.
    void configure(const std::string& base, const std::string& provider = "openai", const std::string& key = TEST_KEY,
                   bool enabled = true) {
        auto saved = state->update_config([&](AppConfig& c) {
            c.ai_enabled = enabled;
            c.ai_base_url = base;
            c.ai_api_key = key;
            c.ai_provider = provider;
            c.ai_model = "test-model";
        });
        ASSERT_TRUE(saved) << saved.error().message;
    }

    Result<Json> chat(const Json& messages) { return call("ai_chat", {{"messages", messages}}); }
    Result<Json> ask(const std::string& question) { return chat(Json::array({{{"role", "user"}, {"content", question}}})); }

    std::vector<Json> stream_events() const { return events.payloads("ai-stream"); }
    std::string streamed_text() const {
        std::string out;
        for (const auto& e : stream_events())
            if (e["kind"] == "content") out += e["text"].get<std::string>();
        return out;
    }

    std::filesystem::path game_dir() const { return home.game_dir(); }

    Endpoints endpoints;
    FakeWiki wiki;
};

}  // namespace orvel::testing
