// The media server's request handling, as a pure function of the request: Host and token checks,
// methods, the asset scope's containment, byte ranges and the stream slot.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/shell/media_request.h"
#include "support/case_name.h"
#include "support/media_body.h"
#include "support/temp_home.h"

namespace orvel::shell {
namespace {

namespace fs = std::filesystem;
using orvel::testing::body_of;
using orvel::testing::TempDir;

// Calls handle_media_request directly, with no socket, and checks the status, headers and body it
// returns. The fixture lays out files and links in a TempDir and fills one MediaRoutes with the
// host, the token and the asset scope; its get helper builds a request that passes the host and
// token checks, so that a test sees the asset route's own answer. Derived fixtures add tables for
// ranges and for refused requests. parse_range and media_content_type are also tested alone, as
// they need no request.
constexpr const char* HOST = "127.0.0.1:4321";
constexpr const char* TOKEN = "5f0c3a9e7d21b4c68a0f9e3d2c1b7a60";

// A missing header and an empty one look the same here, so tests that care about absence call
// r.header itself.
std::string header_or_empty(const MediaResponse& r, const char* name) { return r.header(name).value_or(""); }

// data/ and plugins/ are in scope; outside/ is not. Links lead both ways.
class MediaRequests : public ::testing::Test {
protected:
    void SetUp() override {
        clip = dir.write("data/.orvel_background.wav", "0123456789");
        icon = dir.write("plugins/demo/icon.PNG", "png-bytes");
        secret = dir.write("outside/secret.txt", "secret");
        fs::create_directories(dir.path() / "data/sub");
        // The link's own path lies under data/ while its target does not, so a scope check on the
        // path's text alone would let it through.
        fs::create_symlink(secret, dir.path() / "data/leak.txt");
        fs::create_symlink(dir.path() / "outside", dir.path() / "data/leakdir");
        fs::create_symlink(clip, dir.path() / "data/alias.wav");
        routes.host = HOST;
        routes.token = TOKEN;
        routes.assets = AssetScope({dir.path() / "data", dir.path() / "plugins"});
    }

    // The correct host and token are filled in, which leaves the file, the range and the method as
    // the only reasons for a status. The routes are read at the call, so a test may change them
    // first.
    MediaResponse get(const fs::path& file, std::optional<std::string> range = std::nullopt,
                      std::string method = "GET") const {
        return handle_media_request({method, target_for(file), HOST, std::move(range)}, routes);
    }
    // The whole absolute path becomes one percent-encoded segment: /a/b.png gives "/", the token,
    // then "/asset/%2Fa%2Fb.png".
    static std::string target_for(const fs::path& file) {
        return asset_url(std::string("/") + TOKEN, file);
    }

    TempDir dir;
    fs::path clip, icon, secret;
    // SetUp leaves routes.stream unset, and the stream_without_handler row relies on that for its
    // 404.
    MediaRoutes routes;
};

TEST_F(MediaRequests, WholeFileHasTypeLengthAndStreamsFromTheOpenFile) {
    auto r = get(clip);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(header_or_empty(r, "Content-Type"), "audio/wav");
    // The lower-case name, against Content-Length elsewhere, shows that header lookup ignores
    // case.
    EXPECT_EQ(header_or_empty(r, "content-length"), "10");
    EXPECT_EQ(header_or_empty(r, "Accept-Ranges"), "bytes");
    EXPECT_FALSE(r.header("Content-Range"));
    ASSERT_TRUE(r.file) << "bodies come from the open file, not a copy in memory";
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(body_of(r), "0123456789");
}

struct RangeCase {
    const char* name;
    const char* range;
    unsigned status;
    const char* body;
    const char* content_range;  // "" when none
};

// Takes the files and routes from MediaRequests and only adds the parameter, so the rows are all
// asked of the same ten-byte clip.
class MediaRanges : public MediaRequests, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(MediaRanges, AnswerAsHttpSays) {
    const auto& c = GetParam();
    auto r = get(clip, std::string(c.range));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(body_of(r), c.body);
    EXPECT_EQ(header_or_empty(r, "Content-Range"), c.content_range);
    // The length is that of the bytes sent, not of the file: "bytes=5-9" gives 5, and a 416 with
    // its empty body gives 0.
    EXPECT_EQ(header_or_empty(r, "Content-Length"), std::to_string(std::string(c.body).size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaRanges,
    ::testing::Values(RangeCase{"open_end", "bytes=0-", 206, "0123456789", "bytes 0-9/10"},
                      RangeCase{"middle", "bytes=5-9", 206, "56789", "bytes 5-9/10"},
                      RangeCase{"last_past_end_is_clamped", "bytes=5-100", 206, "56789", "bytes 5-9/10"},
                      RangeCase{"suffix", "bytes=-3", 206, "789", "bytes 7-9/10"},
                      RangeCase{"spaces_around", " bytes=1-2 ", 206, "12", "bytes 1-2/10"},
                      RangeCase{"signed", "bytes=+1-3", 206, "123", "bytes 1-3/10"},
                      // A well-formed range past the end is refused (the element learns there is no more); what
                      // cannot be read is answered with the whole file.
                      RangeCase{"suffix_longer_than_file", "bytes=-30", 200, "0123456789", ""},
                      RangeCase{"unit_case_and_spaces", " Bytes = 1 - 2 ", 200, "0123456789", ""},
                      RangeCase{"first_past_end", "bytes=10-", 416, "", "bytes */10"},
                      RangeCase{"reversed", "bytes=7-3", 200, "0123456789", ""},
                      RangeCase{"zero_suffix", "bytes=-0", 416, "", "bytes */10"},
                      RangeCase{"other_unit", "items=0-1", 200, "0123456789", ""},
                      RangeCase{"not_a_number", "bytes=a-3", 200, "0123456789", ""},
                      RangeCase{"beyond_64_bits", "bytes=18446744073709551616-", 200, "0123456789", ""},
                      RangeCase{"several_ranges_served_whole", "bytes=0-1,4-5", 200, "0123456789", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The one reading of a Range header, which the asset scope and the music library both answer by.
struct ByteRangeCase {
    const char* name;
    std::optional<std::string> text;
    std::uint64_t size;
    RangeKind kind;
    // Both ends are included, so a partial answer holds last - first + 1 bytes; rows of the other
    // kinds leave it at its default.
    ByteRange range{};  // for a partial answer
};

class ByteRangeTexts : public ::testing::TestWithParam<ByteRangeCase> {};

TEST_P(ByteRangeTexts, Parse) {
    const auto& c = GetParam();
    auto answer = parse_range(c.text, c.size);
    // Stops on a wrong kind, since the range is compared only for a partial answer.
    ASSERT_EQ(answer.kind, c.kind);
    if (c.kind == RangeKind::partial) {
        EXPECT_EQ(answer.range.first, c.range.first);
        EXPECT_EQ(answer.range.last, c.range.last);
    }
}

// For size 1000 the last byte is 999: "bytes=-100" starts at 1000 - 100 = 900, and "bytes=1000-"
// is one past the end, hence unsatisfiable. Blanks are dropped around the whole text but not
// inside it, and the unit must be lower case. A plus sign is accepted before digits but not alone.
// 18446744073709551616 is 2^64, one more than std::uint64_t can hold, so it counts as unreadable
// and does not wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteRangeTexts,
    ::testing::Values(ByteRangeCase{"absent", std::nullopt, 1000, RangeKind::whole},
                      ByteRangeCase{"open", "bytes=0-", 1000, RangeKind::partial, ByteRange{0, 999}},
                      ByteRangeCase{"closed", "bytes=100-199", 1000, RangeKind::partial, ByteRange{100, 199}},
                      ByteRangeCase{"cut at the end", "bytes=900-5000", 1000, RangeKind::partial, ByteRange{900, 999}},
                      ByteRangeCase{"suffix", "bytes=-100", 1000, RangeKind::partial, ByteRange{900, 999}},
                      ByteRangeCase{"plus signs", "bytes=+5-+9", 1000, RangeKind::partial, ByteRange{5, 9}},
                      ByteRangeCase{"spaces around", "  bytes=1-2\t", 1000, RangeKind::partial, ByteRange{1, 2}},
                      ByteRangeCase{"start at the size", "bytes=1000-", 1000, RangeKind::unsatisfiable},
                      ByteRangeCase{"suffix of zero", "bytes=-0", 1000, RangeKind::unsatisfiable},
                      ByteRangeCase{"reversed", "bytes=200-100", 1000, RangeKind::whole},
                      ByteRangeCase{"suffix longer than the file", "bytes=-1001", 1000, RangeKind::whole},
                      ByteRangeCase{"dash alone", "bytes=-", 1000, RangeKind::whole},
                      ByteRangeCase{"list", "bytes=0-99,200-299", 1000, RangeKind::whole},
                      ByteRangeCase{"upper-case unit", "Bytes=0-99", 1000, RangeKind::whole},
                      ByteRangeCase{"space after the unit", "bytes= 0-99", 1000, RangeKind::whole},
                      ByteRangeCase{"space before the equals sign", "bytes =0-99", 1000, RangeKind::whole},
                      ByteRangeCase{"other unit", "items=0-99", 1000, RangeKind::whole},
                      ByteRangeCase{"no equals sign", "bytes 0-99", 1000, RangeKind::whole},
                      ByteRangeCase{"second dash", "bytes=1--2", 1000, RangeKind::whole},
                      ByteRangeCase{"lone plus", "bytes=+-5", 1000, RangeKind::whole},
                      ByteRangeCase{"beyond 64 bits", "bytes=18446744073709551616-", 1000, RangeKind::whole},
                      ByteRangeCase{"last past 64 bits", "bytes=5-18446744073709551616", 1000, RangeKind::whole},
                      ByteRangeCase{"empty file", "bytes=0-", 0, RangeKind::whole},
                      ByteRangeCase{"suffix of an empty file", "bytes=-5", 0, RangeKind::whole},
                      ByteRangeCase{"control byte", "bytes=0-1\x01", 1000, RangeKind::whole},
                      ByteRangeCase{"non-ASCII byte", "bytes=0-9\xC3\xA9", 1000, RangeKind::whole}),
    [](const auto& info) { return orvel::testing::sanitize(info.param.name); });

TEST_F(MediaRequests, EmptyFileHasNoRange) {
    auto empty = dir.write("data/empty.wav", "");
    EXPECT_EQ(get(empty).status, 200u);
    // On an empty file "bytes=0-" is answered with the whole of nothing, a 200 of length 0,
    // although a start at the size of a longer file gets 416.
    auto ranged = get(empty, "bytes=0-");
    EXPECT_EQ(ranged.status, 200u);
    EXPECT_EQ(header_or_empty(ranged, "Content-Length"), "0");
    EXPECT_FALSE(ranged.header("Content-Range"));
}

TEST_F(MediaRequests, HeadAnswersTheHeadersOfGetWithoutABody) {
    auto whole = get(clip, std::nullopt, "HEAD");
    EXPECT_EQ(whole.status, 200u);
    EXPECT_EQ(header_or_empty(whole, "Content-Length"), "10");
    // No open file is handed on for HEAD, yet Content-Length keeps the value a GET would have had.
    EXPECT_FALSE(whole.file);
    EXPECT_TRUE(whole.body.empty());

    auto part = get(clip, "bytes=5-9", "HEAD");
    EXPECT_EQ(part.status, 206u);
    EXPECT_EQ(header_or_empty(part, "Content-Length"), "5");
    EXPECT_EQ(header_or_empty(part, "Content-Range"), "bytes 5-9/10");
    EXPECT_FALSE(part.file);
}

struct GateCase {
    const char* name;
    std::string method;
    std::string target;  // "@" stands for the clip's asset path
    // Empty stands for a request without a Host header, which is refused like a wrong one.
    std::optional<std::string> host;
    unsigned status;
};

class MediaGates : public MediaRequests, public ::testing::WithParamInterface<GateCase> {};

TEST_P(MediaGates, RefuseWhatIsNotOurs) {
    // A copy, because the "@" in the target is replaced below and the parameter itself is const.
    auto c = GetParam();
    auto at = c.target.find('@');
    if (at != std::string::npos) {
        // With an empty base the URL is "/asset/" plus the encoded path; cutting those first 7
        // characters leaves what belongs in place of "@". The path is known only at run time, so
        // the table cannot hold it.
        auto encoded = asset_url("", clip).substr(std::string("/asset/").size());
        c.target.replace(at, 1, encoded);
    }
    auto r = handle_media_request({c.method, c.target, c.host, std::nullopt}, routes);
    EXPECT_EQ(r.status, c.status) << c.target;
    if (c.status != 200) {
        EXPECT_FALSE(r.file);
    }
    if (c.status == 405) {
        EXPECT_EQ(header_or_empty(r, "Allow"), "GET, HEAD");
    }
}

const std::string T = std::string("/") + TOKEN;

// The status tells which check refused: 403 for the host, 404 for the token, the route or an
// undecodable path, 405 for the method. The host must match with its port. The token must match in
// full: one row differs only in the last digit, another stops after 8 characters. The
// relative_path row decodes to "data/clip.wav", which has no leading slash and is not looked up
// against the scope folders.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaGates,
    ::testing::Values(GateCase{"allowed", "GET", T + "/asset/@", HOST, 200},
                      GateCase{"query_ignored", "GET", T + "/asset/@?t=1", HOST, 200},
                      GateCase{"other_host_name", "GET", T + "/asset/@", "localhost:4321", 403},
                      GateCase{"other_port", "GET", T + "/asset/@", "127.0.0.1:4322", 403},
                      GateCase{"host_without_port", "GET", T + "/asset/@", "127.0.0.1", 403},
                      GateCase{"no_host", "GET", T + "/asset/@", std::nullopt, 403},
                      GateCase{"no_token", "GET", "/asset/@", HOST, 404},
                      GateCase{"other_token", "GET", "/5f0c3a9e7d21b4c68a0f9e3d2c1b7a61/asset/@", HOST, 404},
                      GateCase{"token_prefix", "GET", "/5f0c3a9e/asset/@", HOST, 404},
                      GateCase{"post", "POST", T + "/asset/@", HOST, 405},
                      GateCase{"put", "PUT", T + "/asset/@", HOST, 405},
                      GateCase{"options", "OPTIONS", T + "/asset/@", HOST, 405},
                      GateCase{"token_alone", "GET", T, HOST, 404},
                      GateCase{"unknown_route", "GET", T + "/files/@", HOST, 404},
                      GateCase{"stream_without_handler", "GET", T + "/stream/List/a.mp3", HOST, 404},
                      GateCase{"bad_percent", "GET", T + "/asset/%2Ftmp%zz", HOST, 404},
                      GateCase{"encoded_nul", "GET", T + "/asset/%2Ftmp%00x", HOST, 404},
                      GateCase{"relative_path", "GET", T + "/asset/data%2Fclip.wav", HOST, 404}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaRequests, ScopeFollowsLinksAndListsNoFolders) {
    struct Case {
        const char* name;
        fs::path path;
        unsigned status;
    };
    // Scope is settled before existence: a missing file outside gets 403 like a present one, while
    // a missing file inside gets 404. Links and ".." are judged by where they end up, so
    // data/sub/../ stays in and data/leakdir/ is out. Folders get 404 even in scope, as there is
    // no listing.
    const Case cases[] = {
        {"plugin icon", icon, 200},
        {"link to a file inside", dir.path() / "data/alias.wav", 200},
        {"dot dot back inside", dir.path() / "data/sub/../.orvel_background.wav", 200},
        {"file outside", secret, 403},
        {"missing file outside", dir.path() / "outside/none.txt", 403},
        {"link to a file outside", dir.path() / "data/leak.txt", 403},
        {"through a linked folder outside", dir.path() / "data/leakdir/secret.txt", 403},
        {"dot dot out of scope", dir.path() / "data/../outside/secret.txt", 403},
        {"system file", "/etc/passwd", 403},
        {"missing file inside", dir.path() / "data/none.wav", 404},
        {"folder inside", dir.path() / "data/sub", 404},
        {"scope root", dir.path() / "data", 404},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status != 200) {
            EXPECT_FALSE(r.file) << c.name;
            EXPECT_EQ(body_of(r), "") << c.name;
        }
    }
    EXPECT_EQ(header_or_empty(get(icon), "Content-Type"), "image/png");
}

TEST_F(MediaRequests, NamedPipeInScopeIsRefusedWithoutBlocking) {
    // Being in scope, the pipe gets 404 and not 403. Nobody writes to it, so an ordinary blocking
    // open for reading would wait here and the test would never end.
    auto fifo = dir.path() / "data/pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(get(fifo).status, 404u);
}

TEST_F(MediaRequests, AssetUrlCarriesAnyFileName) {
    // Here "#", "?" and "%" have a meaning of their own in a URL; left bare they would cut the
    // path short or start a false escape.
    auto odd = dir.write("data/我的 背景 #1%?(2)!.webm", "webm");
    auto r = get(odd);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(body_of(r), "webm");
    EXPECT_EQ(header_or_empty(r, "Content-Type"), "video/webm");
    EXPECT_EQ(asset_url("http://b", "/a b/c~d.png"), "http://b/asset/%2Fa%20b%2Fc~d.png");

    // The page's encodeURIComponent leaves ( ) ! bare; the server decodes that form alike.
    std::string page_form = target_for(odd);
    // Each of the three occurs once in the file name, so replacing the first match is enough. If
    // asset_url stopped encoding one of them, find would return npos and replace would throw,
    // which fails the test.
    for (auto [from, to] : {std::pair{"%28", "("}, std::pair{"%29", ")"}, std::pair{"%21", "!"}}) {
        page_form.replace(page_form.find(from), 3, to);
    }
    auto again = handle_media_request({"GET", page_form, HOST, std::nullopt}, routes);
    EXPECT_EQ(again.status, 200u) << page_form;
    EXPECT_EQ(body_of(again), "webm");
}

TEST_F(MediaRequests, StreamRouteReachesTheRegisteredHandler) {
    std::string seen;
    routes.stream = [&](const MediaRequest& request, std::string_view path) {
        // Copied out because the view may point into the request, a temporary that is gone when
        // the test compares.
        seen = std::string(path);
        MediaResponse r;
        r.status = 200;
        r.headers = {{"Content-Type", "audio/mpeg"}, {"Content-Length", "3"}};
        r.body = "mp3";
        return r;
    };
    auto r = handle_media_request({"GET", T + "/stream/My%20List/01.mp3?t=2", HOST, std::nullopt}, routes);
    EXPECT_EQ(r.status, 200u);
    // The handler gets the path with its leading slash and still percent-encoded, with the query
    // removed, so decoding "%20" is left to the handler.
    EXPECT_EQ(seen, "/My%20List/01.mp3");
    EXPECT_EQ(r.body, "mp3");

    handle_media_request({"GET", T + "/stream", HOST, std::nullopt}, routes);
    // A bare /stream arrives as "/", so the handler need not expect an empty path.
    EXPECT_EQ(seen, "/");

    // The handler returns "mp3" for HEAD as well; the body is dropped afterwards and its headers
    // stay, so a handler need not treat HEAD apart.
    auto head = handle_media_request({"HEAD", T + "/stream/a.mp3", HOST, std::nullopt}, routes);
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(header_or_empty(head, "Content-Length"), "3");
    EXPECT_TRUE(head.body.empty());

    // Cleared so that the last check can show that none of the three requests below set it again.
    seen.clear();
    // The route must match as a whole segment; a mere prefix test would take "streamer" for
    // "stream".
    EXPECT_EQ(handle_media_request({"GET", T + "/streamer/a.mp3", HOST, std::nullopt}, routes).status, 404u);
    EXPECT_EQ(handle_media_request({"POST", T + "/stream/a.mp3", HOST, std::nullopt}, routes).status, 405u);
    EXPECT_EQ(handle_media_request({"GET", T + "/stream/a.mp3", "localhost:4321", std::nullopt}, routes).status,
              403u);
    EXPECT_EQ(seen, "") << "refused requests never reach the handler";
}

TEST(MediaContentType, ByExtensionIgnoringCase) {
    EXPECT_EQ(media_content_type("/x/CLIP.MP4", MediaKinds::all), "video/mp4");
    EXPECT_EQ(media_content_type("/x/a.jpeg", MediaKinds::all), "image/jpeg");
    EXPECT_EQ(media_content_type("/x/a.Ogv", MediaKinds::all), "video/ogg");
    EXPECT_EQ(media_content_type("/x/a.flac", MediaKinds::all), "audio/flac");
    EXPECT_EQ(media_content_type("/x/README", MediaKinds::all), "application/octet-stream");
    // A name whose only dot comes first has no extension, so it falls to the default type like
    // README.
    EXPECT_EQ(media_content_type("/x/.orvel_background", MediaKinds::all), "application/octet-stream");
    EXPECT_EQ(media_content_type("/x/notes.txt", MediaKinds::all), "application/octet-stream");
}

// One table for both callers: the music library takes its sound and video rows only.
TEST(MediaContentType, SoundAndVideoLeavePicturesOut) {
    EXPECT_EQ(media_content_type("/x/a.PNG", MediaKinds::sound_and_video), "application/octet-stream");
    EXPECT_EQ(media_content_type("/x/a.png", MediaKinds::all), "image/png");
    // Narrowing the kinds only removes the picture rows, so sound and video must give the same
    // type under both settings.
    for (auto kinds : {MediaKinds::all, MediaKinds::sound_and_video}) {
        EXPECT_EQ(media_content_type("/x/a.mov", kinds), "video/mp4");
        EXPECT_EQ(media_content_type("/x/a.aiff", kinds), "audio/wav");
        EXPECT_EQ(media_content_type("/x/a.opus", kinds), "audio/ogg");
        EXPECT_EQ(media_content_type("/x/a.mkv", kinds), "video/x-matroska");
    }
}

}  // namespace
}  // namespace orvel::shell
