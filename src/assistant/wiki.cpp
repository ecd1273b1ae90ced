#include "assistant/wiki.h"

#include <vector>

#include <fmt/format.h>

#include "assistant/text.h"
#include "platform/text.h"
#include "core/utilities.h"

namespace orvel::assistant {

namespace {

constexpr const char* NO_HITS = "（未在 Minecraft Wiki 中找到相关结果）";

std::string api_address(const AssistantEndpoints& endpoints) { return endpoints.wiki + "/api.php"; }

std::string joined_titles(const std::vector<std::string>& titles) {
    std::string out;
    for (const auto& title : titles) {
        if (!out.empty()) out += '|';
        out += title;
    }
    return url_encode(out);
}

// `value`.`query`.`key` when it is an array, else null.
const Json* query_array(const Json& value, const char* key) {
    const Json* query = object_member(value, "query");
    return query != nullptr ? array_member(*query, key) : nullptr;
}

// The text titles of a search answer's hits, in order.
std::vector<std::string> hit_titles(const Json* hits) {
    std::vector<std::string> titles;
    if (!hits) return titles;
    for (const auto& hit : *hits)
        if (const std::string* title = text_member(hit, "title")) titles.push_back(*title);
    return titles;
}

Result<Json> get_wiki_json(const http::Client& client, const std::string& url, const http::Headers& headers) {
    ORVEL_TRY(response, client.get(url, headers));
    // MediaWiki answers JSON with a status that is not always 200: the body counts whatever the status.
    return parse_json(response.body);
}

}  // namespace

http::Client wiki_context_client(std::chrono::milliseconds limit) {
    return http::Client({.user_agent = WIKI_USER_AGENT, .total_limit = limit});
}

std::string wiki_page_address(const AssistantEndpoints& endpoints, const std::string& title) {
    return endpoints.wiki + "/" + url_encode(replace_all(title, " ", "_"));
}

std::string ai_wiki_context(const AssistantEndpoints& endpoints, const http::Client& client, const std::string& query) {
    auto search = get_wiki_json(client,
                                fmt::format("{}?action=query&format=json&list=search&srsearch={}&srlimit=3&formatversion=2",
                                            api_address(endpoints), url_encode(query)),
                                {});
    if (!search) return {};
    const std::vector<std::string> titles = hit_titles(query_array(*search, "search"));
    if (titles.empty()) return {};

    auto extracts = get_wiki_json(
        client,
        fmt::format("{}?action=query&format=json&prop=extracts&exintro&explaintext&titles={}&formatversion=2",
                    api_address(endpoints), joined_titles(titles)),
        {});
    if (!extracts) return {};
    std::string out;
    if (const Json* pages = query_array(*extracts, "pages"))
        for (const auto& page : *pages) {
            const std::string* title = text_member(page, "title");
            const std::string* extract = text_member(page, "extract");
            if (!title || !extract || trim_space(*extract).empty()) continue;
            out += fmt::format("【{}】{}\n", *title, *extract);
        }
    return out;
}

Result<std::string> exec_web_search(const AssistantEndpoints& endpoints, const http::Client& client,
                                    const std::string& query) {
    const std::string trimmed(trim_space(query));
    if (trimmed.empty()) return std::string("（搜索关键词为空）");
    const http::Headers headers{{"User-Agent", WIKI_USER_AGENT}};

    // One request of the tool: its failures name which of the two it was.
    auto ask = [&](const std::string& url, const char* what) -> Result<Json> {
        auto reply = client.get(url, headers);
        if (!reply) return fail(fmt::format("Wiki {}请求失败: {}", what, reply.error().message));
        auto parsed = parse_json(reply->body);
        if (!parsed) return fail(fmt::format("解析 Wiki {}响应失败: {}", what, parsed.error().message));
        return parsed;
    };
    ORVEL_TRY(search, ask(fmt::format("{}?action=query&format=json&list=search&srsearch={}&srlimit=5&srprop=snippet&formatversion=2",
                                      api_address(endpoints), url_encode(trimmed)),
                          "搜索"));
    const Json* hits = query_array(search, "search");
    if (!hits || hits->empty()) return std::string(NO_HITS);
    const std::vector<std::string> titles = hit_titles(hits);

    ORVEL_TRY(extracts,
              ask(fmt::format("{}?action=query&format=json&prop=extracts|info&exintro&explaintext&inprop=url&titles={}&formatversion=2",
                              api_address(endpoints), joined_titles(titles)),
                  "摘要"));

    std::vector<std::string> entries;
    if (const Json* pages = query_array(extracts, "pages"))
        for (const auto& page : *pages) {
            if (entries.size() == 5) break;
            const std::string title = text_or_empty(page, "title");
            if (title.empty()) continue;
            const std::string extract(trim_space(text_or_empty(page, "extract")));
            std::string address = text_or_empty(page, "fullurl");
            if (address.empty()) address = wiki_page_address(endpoints, title);
            std::string entry = title;
            if (!extract.empty()) entry += "\n  " + truncate_str(extract, 300);
            entry += "\n  " + address;
            entries.push_back(std::move(entry));
        }
    if (entries.empty()) return std::string(NO_HITS);
    std::string out;
    for (const auto& entry : entries) {
        if (!out.empty()) out += "\n\n";
        out += entry;
    }
    return out;
}

}  // namespace orvel::assistant
