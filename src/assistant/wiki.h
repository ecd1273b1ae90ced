#pragma once
// The Chinese Minecraft Wiki's MediaWiki API: reference text for the chat's latest question, and the
// model's web_search tool.
#include <string>

#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/result.h"

namespace orvel::assistant {

// The user agent the wiki requests present.
inline constexpr const char* WIKI_USER_AGENT = "OrvelLauncher/0.1 (Minecraft launcher; wiki assistant)";

// The intro extracts of the first three pages the wiki's search finds for `query`, each as
// "【title】extract\n"; empty when nothing was found or anything failed (no message, no line).
std::string ai_wiki_context(const AssistantEndpoints& endpoints, const http::Client& client, const std::string& query);

// The client of the reference lookup: the wiki's user agent, `limit` for each whole request.
http::Client wiki_context_client(std::chrono::milliseconds limit);

// Up to five hits for `query` with their extract (at most 300 characters) and address, or one of the
// tool's texts for a blank query or no hits.
Result<std::string> exec_web_search(const AssistantEndpoints& endpoints, const http::Client& client,
                                    const std::string& query);

// The address of the wiki page with this title.
std::string wiki_page_address(const AssistantEndpoints& endpoints, const std::string& title);

}  // namespace orvel::assistant
