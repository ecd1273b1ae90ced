/*
 * Asks sources one after another with blocking requests and returns the first usable body,
 * collecting a note for each failure; a later source is contacted only once the earlier ones have
 * been passed over.
 */
#include "download/first_answer.h"

#include <fmt/format.h>

#include "platform/http_status.h"

namespace orvel::download {

Result<SourceAnswer> first_answer(const http::Client& client, const std::vector<std::string>& sources, Want want) {
    std::string notes;
    auto pass_over = [&notes](std::string note) { notes += (notes.empty() ? "" : "；") + std::move(note); };
    for (const auto& address : sources) {
        auto response = client.get(address);
        if (!response) {
            pass_over(fmt::format("{}：{}", address, response.error().message));
            continue;
        }
        if (!response->ok()) {
            pass_over(fmt::format("{}：HTTP {}", address, http::status_text(response->status)));
            continue;
        }
        // The body moves into the answer before parsing, so the raw text stays available beside
        // the parsed json.
        SourceAnswer answer{address, std::move(response->body), nullptr};
        if (want == Want::json) {
            auto doc = parse_json(answer.body);
            if (!doc) {
                pass_over(fmt::format("{}：解析响应失败: {}", address, doc.error().message));
                continue;
            }
            answer.json = std::move(*doc);
        }
        return answer;
    }
    // An empty source list also ends here, with an empty message.
    return fail(std::move(notes));
}

}  // namespace orvel::download
