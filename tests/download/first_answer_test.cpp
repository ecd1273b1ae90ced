// The first answer among sources that publish one document alike: which source decides, which are
// never asked, and the notes a failure leaves, against the Fabric loader list as the fakes publish
// it on the metadata service and both mirror bases.
#include <array>
#include <regex>

#include <gtest/gtest.h>

#include "download/first_answer.h"
#include "support/case_name.h"
#include "support/fake_loader_services.h"

namespace orvel::testing {
namespace {

using download::Want;

// What one source does when asked.
enum class Source {
    answers,  // the list, 200
    missing,  // 404, as a repository answers for a path it does not have
    page,     // 200 with an HTML page instead of the list (an error page served as a success)
    refused,  // nothing listens at its port
};

struct Case {
    const char* name;
    std::array<Source, 3> sources;
    Want want;
    int decides;  // the source whose answer counts; -1 when none does
};

constexpr const char* PAGE = "<html><body>Service temporarily unavailable</body></html>";
constexpr const char* REFUSED_BASE = "http://127.0.0.1:1";  // nothing listens there

// A note as it reads without the client's timing: libcurl says how long a refused connection took
// ("after 4 ms"), which differs from one try to the next; the refusal itself does not.
std::string without_timing(const std::string& text) {
    static const std::regex MILLISECONDS(R"(\b[0-9]+ ms\b)");
    return std::regex_replace(text, MILLISECONDS, "N ms");
}

class FirstAnswer : public ::testing::TestWithParam<Case> {
protected:
    FakeGameServices game;
    FakeLoaderServices loaders{game};
    http::Client client{{.total_limit = std::chrono::seconds(10)}};
    OrderedJson list = OrderedJson::array({{{"loader", {{"version", "0.16.14"}, {"stable", true}}}}});
    std::string path = "/v2/versions/loader/1.20.1";

    // The three addresses in the order the Fabric list asks them, each set up as `source` says.
    std::vector<std::string> sources_as(const std::array<Source, 3>& sources) {
        loaders.publish_fabric_versions("1.20.1", list);
        std::vector<std::string> urls = {loaders.endpoints().fabric_meta + path,
                                         game.mirror_base(1) + "/fabric-meta" + path,
                                         game.mirror_base(2) + "/fabric-meta" + path};
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (sources[i] == Source::missing) loaders.route(urls[i]).fail_with(404);
            if (sources[i] == Source::page) loaders.route(urls[i]).serve_instead(PAGE);
            if (sources[i] == Source::refused) urls[i] = REFUSED_BASE + path;
        }
        return urls;
    }

    // The note a source passed over leaves, in the words of the client and of the JSON reader.
    std::string note(Source source, const std::string& url) const {
        switch (source) {
            case Source::missing: return url + "：HTTP 404 Not Found";
            case Source::page: return url + "：解析响应失败: " + parse_json(PAGE).error().message;
            case Source::refused: return url + "：" + client.get(url).error().message;
            case Source::answers: break;
        }
        ADD_FAILURE() << "a source that answers leaves no note";
        return "";
    }
};

TEST_P(FirstAnswer, TheFirstThatAnswersDecidesAndEveryOneBeforeItLeavesANote) {
    const Case& c = GetParam();
    const auto urls = sources_as(c.sources);
    auto answer = download::first_answer(client, urls, c.want);

    for (int i = 0; i < 3; ++i) {
        if (c.sources[i] == Source::refused) continue;
        const bool asked = c.decides < 0 || i <= c.decides;
        EXPECT_EQ(loaders.route(urls[i]).hits(), asked ? 1 : 0) << "source " << i;
    }
    if (c.decides < 0) {
        ASSERT_FALSE(answer);
        std::string notes;
        for (int i = 0; i < 3; ++i) notes += (i ? "；" : "") + note(c.sources[i], urls[i]);
        EXPECT_EQ(without_timing(answer.error().message), without_timing(notes));
        return;
    }
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->address, urls[c.decides]);
    const bool page = c.sources[c.decides] == Source::page;
    EXPECT_EQ(answer->body, page ? std::string(PAGE) : list.dump());
    EXPECT_EQ(answer->json, c.want == Want::json ? Json(list) : Json());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstAnswer,
    ::testing::Values(
        Case{"the first answer wins, no mirror asked", {Source::answers, Source::answers, Source::answers}, Want::json, 0},
        Case{"a 404 then an answer", {Source::missing, Source::answers, Source::answers}, Want::json, 1},
        Case{"a refused source then an answer", {Source::refused, Source::answers, Source::answers}, Want::json, 1},
        Case{"a page that is no JSON is passed over when JSON is wanted", {Source::page, Source::answers, Source::answers},
             Want::json, 1},
        Case{"the same page is an answer when any body will do", {Source::page, Source::answers, Source::answers},
             Want::body, 0},
        Case{"every source failing leaves its note in order", {Source::missing, Source::page, Source::refused},
             Want::json, -1},
        Case{"failures of one kind each leave a note", {Source::refused, Source::missing, Source::missing}, Want::body, -1}),
    [](const auto& info) { return sanitize(info.param.name); });

}  // namespace
}  // namespace orvel::testing
