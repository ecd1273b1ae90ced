// The stream answers as a pure function of the request: whole files, ranges, the media types, and
// every way a path can fail to name a file of the library.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "music/stream.h"
#include "support/case_name.h"
#include "support/media_body.h"
#include "support/temp_home.h"

namespace orvel::music {
namespace {

namespace fs = std::filesystem;
using orvel::testing::body_of;
using orvel::testing::TempDir;
using shell::MediaResponse;

// The byte at offset n is 'a' + n % 26, so the content shows where a part was taken from: offset
// 100 holds 'w', as 100 % 26 is 22. A range that starts one byte off would not compare equal.
std::string thousand_bytes() {
    std::string s;
    for (int i = 0; i < 1000; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// Rows that expect a failure stop after the status and leave the rest at its defaults. An empty
// content_type means that the type is not checked, but an empty content_range is compared, and so
// expects an answer without that header's value.
struct StreamCase {
    const char* name;
    std::string path;  // as it follows "/stream" in the address
    std::optional<std::string> range;
    unsigned status;
    std::string content_type = "";  // checked when not empty
    std::string content_range = "";
    std::size_t first = 0, length = 0;  // the expected body: that part of the 1000-byte song
};

class StreamRequests : public ::testing::TestWithParam<StreamCase> {
protected:
    // Builds the library anew for each case, with a folder beside the application's own that must
    // stay out of reach.
    void SetUp() override {
        library = dir.path() / "app" / "music_library";
        song = dir.write("app/music_library/My List/01 Intro.mp3", thousand_bytes());
        dir.write("app/music_library/List/song.FLAC", thousand_bytes());
        dir.write("app/music_library/List/notes.txt", thousand_bytes());
        dir.write("app/music_library/List/cover.PNG", thousand_bytes());
        dir.write("app/music_library/List/clip.mov", thousand_bytes());
        dir.write("app/music_library/List/empty.mp3", "");
        dir.write("app/music_library/List/雨.ogg", thousand_bytes());
        auto secret = dir.write("outside/secret.mp3", thousand_bytes());
        // The three links cover both directions: leak.mp3 and Linked lead out of the library and
        // must give 404, while alias.mp3 leads to another song inside and is served like a file.
        fs::create_symlink(secret, library / "List/leak.mp3");
        fs::create_symlink(dir.path() / "outside", library / "Linked");
        fs::create_symlink(song, library / "List/alias.mp3");
    }
    // Passes the application's folder, not the library, which the handler finds below it. Without
    // a kept file the request stands alone.
    MediaResponse get(const std::string& path, std::optional<std::string> range,
                      shell::KeptFile* kept = nullptr) const {
        return handle_stream_request(dir.path() / "app", path, range, kept);
    }

    TempDir dir;
    fs::path library, song;
};

void expect_answer(const StreamCase& c, const MediaResponse& r) {
    // The ASSERT ends this helper early, so the headers and body are not compared when the status
    // is already wrong.
    ASSERT_EQ(r.status, c.status);
    if (c.status >= 400) {
        EXPECT_TRUE(body_of(r).empty());
        // A 416 tells the client the full size so that it can ask again with a valid range. The
        // other failures must not carry a media type, as they have no body.
        if (c.status == 416) EXPECT_EQ(r.header("Content-Range").value_or(""), "bytes */1000");
        else EXPECT_FALSE(r.header("Content-Type"));
        return;
    }
    if (!c.content_type.empty()) {
        EXPECT_EQ(r.header("Content-Type").value_or(""), c.content_type);
    }
    EXPECT_EQ(r.header("Accept-Ranges").value_or(""), "bytes");
    EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-cache");
    // The length is that of the part sent, not of the whole file: 100 for bytes 100-199 of the
    // 1000.
    EXPECT_EQ(r.header("Content-Length").value_or(""), std::to_string(c.length));
    EXPECT_EQ(r.header("Content-Range").value_or(""), c.content_range);
    EXPECT_EQ(body_of(r), thousand_bytes().substr(c.first, c.length));
}

TEST_P(StreamRequests, Answers) { expect_answer(GetParam(), get(GetParam().path, GetParam().range)); }

// A connection's second request of the same path, served from the file its first one kept, answers
// exactly as a fresh request does (and a path that was refused stays refused).
TEST_P(StreamRequests, AnswersAlikeFromTheConnectionsKeptFile) {
    const auto& c = GetParam();
    // The first request has no range and fills kept; the second asks for the case's own range. The
    // answer must therefore depend on the new request, with nothing of the first answer carried
    // over.
    shell::KeptFile kept;
    (void)get(c.path, std::nullopt, &kept);
    expect_answer(c, get(c.path, c.range, &kept));
}

// Both ends of a range are included, so 100-199 is 100 bytes. A suffix counts from the end: -100
// starts at 1000 - 100 = 900. An end past the file is cut to 999, but a start at 1000 is already
// outside and gives 416, as does -0. Ranges that are malformed, reversed or multiple are ignored
// and answered with 200 and the whole file; so is the suffix -1001, and a range on an empty file.
// Paths that do not lead to a file of the library give 404, whatever the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamRequests,
    ::testing::Values(
        StreamCase{"whole file", "/My%20List/01%20Intro.mp3", std::nullopt, 200, "audio/mpeg", "", 0, 1000},
        StreamCase{"two leading slashes", "//My%20List/01%20Intro.mp3", std::nullopt, 200, "audio/mpeg", "", 0, 1000},
        StreamCase{"range", "/My%20List/01%20Intro.mp3", "bytes=100-199", 206, "audio/mpeg", "bytes 100-199/1000", 100, 100},
        StreamCase{"open range", "/My%20List/01%20Intro.mp3", "bytes=0-", 206, "", "bytes 0-999/1000", 0, 1000},
        StreamCase{"suffix range", "/My%20List/01%20Intro.mp3", "bytes=-100", 206, "", "bytes 900-999/1000", 900, 100},
        StreamCase{"range past the end is cut", "/My%20List/01%20Intro.mp3", "bytes=900-5000", 206, "", "bytes 900-999/1000", 900, 100},
        StreamCase{"start past the end", "/My%20List/01%20Intro.mp3", "bytes=5000-", 416},
        StreamCase{"start at the end", "/My%20List/01%20Intro.mp3", "bytes=1000-", 416},
        StreamCase{"empty suffix", "/My%20List/01%20Intro.mp3", "bytes=-0", 416},
        StreamCase{"suffix longer than the file is the whole file", "/My%20List/01%20Intro.mp3", "bytes=-1001", 200, "", "", 0, 1000},
        StreamCase{"reversed range is ignored", "/My%20List/01%20Intro.mp3", "bytes=200-100", 200, "", "", 0, 1000},
        StreamCase{"several ranges are ignored", "/My%20List/01%20Intro.mp3", "bytes=0-99,200-299", 200, "", "", 0, 1000},
        StreamCase{"malformed range is ignored", "/My%20List/01%20Intro.mp3", "bytes=abc", 200, "", "", 0, 1000},
        StreamCase{"non-ASCII range is ignored", "/My%20List/01%20Intro.mp3", "bytes=0-9\xC3\xA9", 200, "", "", 0, 1000},
        StreamCase{"empty file with a range", "/List/empty.mp3", "bytes=0-", 200, "audio/mpeg", "", 0, 0},
        StreamCase{"empty file with a suffix range", "/List/empty.mp3", "bytes=-5", 200, "audio/mpeg", "", 0, 0},
        StreamCase{"upper-case range unit is ignored", "/My%20List/01%20Intro.mp3", "Bytes=0-9", 200, "", "", 0, 1000},
        StreamCase{"plus signs", "/My%20List/01%20Intro.mp3", "bytes=+5-+9", 206, "", "bytes 5-9/1000", 5, 5},
        StreamCase{"a picture is a file like any other", "/List/cover.PNG", std::nullopt, 200, "application/octet-stream", "", 0, 1000},
        StreamCase{"a QuickTime movie plays as MP4", "/List/clip.mov", std::nullopt, 200, "video/mp4", "", 0, 1000},
        StreamCase{"upper-case extension", "/List/song.FLAC", std::nullopt, 200, "audio/flac", "", 0, 1000},
        StreamCase{"any file of the library", "/List/notes.txt", std::nullopt, 200, "application/octet-stream", "", 0, 1000},
        StreamCase{"non-ASCII name", "/List/%E9%9B%A8.ogg", std::nullopt, 200, "audio/ogg", "", 0, 1000},
        StreamCase{"link inside the library", "/List/alias.mp3", "bytes=0-9", 206, "audio/mpeg", "bytes 0-9/1000", 0, 10},
        StreamCase{"missing file", "/List/none.mp3", std::nullopt, 404},
        StreamCase{"the library folder", "/", std::nullopt, 404},
        StreamCase{"a playlist folder", "/List", std::nullopt, 404},
        StreamCase{"encoded dot-dot", "/List/..%2F..%2Foutside%2Fsecret.mp3", std::nullopt, 404},
        StreamCase{"plain dot-dot", "/List/../../outside/secret.mp3", std::nullopt, 404},
        StreamCase{"encoded absolute path", "/%2Ftmp%2Fa.mp3", std::nullopt, 404},
        StreamCase{"encoded NUL", "/List/song.FLAC%00.txt", std::nullopt, 404},
        StreamCase{"invalid UTF-8", "/List/%FF.mp3", std::nullopt, 404},
        StreamCase{"bad percent sequence", "/List/%G1.mp3", std::nullopt, 404},
        StreamCase{"link leading out of the library", "/List/leak.mp3", std::nullopt, 404},
        StreamCase{"linked folder leading out", "/Linked/secret.mp3", std::nullopt, 404}),
    [](const auto& info) { return orvel::testing::sanitize(info.param.name); });

// The kept file is never trusted past a change of the library: a song deleted, or replaced by a link
// leading out of the library, is looked up afresh; a song renamed over is served anew.
TEST(StreamRequest, AKeptFileGoesWhenItsSongIsDeletedOrReplaced) {
    TempDir dir;
    const auto app = dir.path() / "app";
    auto song = dir.write("app/music_library/List/a.mp3", thousand_bytes());
    dir.write("app/music_library/List/b.mp3", "other");
    auto secret = dir.write("outside/secret.mp3", "secret");
    // Asks for the same path and range each time with the given kept file, so a difference between
    // two calls comes from what happened on disk or to kept in between.
    const auto first_ten = [&](shell::KeptFile& kept) {
        auto r = handle_stream_request(app, "/List/a.mp3", "bytes=0-9", &kept);
        return std::pair(r.status, body_of(r));
    };

    shell::KeptFile kept;
    EXPECT_EQ(first_ten(kept), std::pair(206u, thousand_bytes().substr(0, 10)));
    // Makes sure that a file was really kept; otherwise the steps below would test nothing but
    // fresh lookups.
    ASSERT_TRUE(kept.file);
    auto other = handle_stream_request(app, "/List/b.mp3", std::nullopt, &kept);
    EXPECT_EQ(body_of(other), "other");  // another path is resolved afresh

    EXPECT_EQ(first_ten(kept).first, 206u);
    // On Linux an open file can still be read after its name is gone, so the kept one alone would
    // still answer. The 404 shows that the path is looked at again.
    fs::remove(song);
    EXPECT_EQ(first_ten(kept).first, 404u);

    dir.write("app/music_library/List/a.mp3", thousand_bytes());
    EXPECT_EQ(first_ten(kept).first, 206u);
    fs::remove(song);
    // The path exists again, but now leads outside. Finding something under the name is not
    // enough: the check against the library has to be repeated.
    fs::create_symlink(secret, song);
    EXPECT_EQ(first_ten(kept).first, 404u);

    fs::remove(song);
    dir.write("app/music_library/List/a.mp3", thousand_bytes());
    EXPECT_EQ(first_ten(kept).first, 206u);
    auto fresh = dir.write("app/music_library/List/new.tmp", "0123456789ABCDEF");
    // The rename puts a different file under the same name without the path ever being missing.
    // The body has to come from the new file, whose first ten bytes are the digits.
    fs::rename(fresh, song);
    EXPECT_EQ(first_ten(kept), std::pair(206u, std::string("0123456789")));
}

TEST(StreamRequest, TheLibraryFolderIsMadeWhenMissing) {
    TempDir dir;
    // The song does not exist, so the answer is 404, but the library folder is created along the
    // way.
    auto r = handle_stream_request(dir.path() / "fresh", "/List/a.mp3", std::nullopt);
    EXPECT_EQ(r.status, 404u);
    EXPECT_TRUE(fs::is_directory(dir.path() / "fresh" / "music_library"));
}

TEST(StreamRequest, ALibraryThatCannotBeMadeAnswers500) {
    TempDir dir;
    // The application's folder is an ordinary file here, so no library folder can be made below
    // it. That is a failure of the server's side, 500, and not a missing song.
    auto blocker = dir.write("app", "a file where the folder should be");
    EXPECT_EQ(handle_stream_request(blocker, "/List/a.mp3", std::nullopt).status, 500u);
}

// The whole body is never read into memory: the answer for a large file is a region of the open file.
TEST(StreamRequest, AWholeAnswerIsARegionOfTheOpenFile) {
    TempDir dir;
    auto big = dir.path() / "app/music_library/List/big.mkv";
    // The handler is given real folders and an empty file, which has to exist before it can be
    // resized.
    fs::create_directories(big.parent_path());
    { std::ofstream(big) << ""; }
    // 3 << 30 is 3,221,225,472 bytes, more than a signed 32-bit number can hold, so a length cut
    // to that type would show below. The literal is unsigned long long so that the shift itself
    // does not overflow.
    fs::resize_file(big, 3ull << 30);  // sparse: 3 GB of nothing on disk
    auto r = handle_stream_request(dir.path() / "app", "/List/big.mkv", "bytes=0-");
    ASSERT_EQ(r.status, 206u);
    // The in-memory body stays empty and the file member describes what to send. The open range
    // from 0 covers the whole file, but the status is still 206 because a range was asked for.
    EXPECT_TRUE(r.body.empty());
    ASSERT_TRUE(r.file);
    EXPECT_EQ(r.file->length, 3ull << 30);
    EXPECT_EQ(r.header("Content-Type").value_or(""), "video/x-matroska");
}

}  // namespace
}  // namespace orvel::music
