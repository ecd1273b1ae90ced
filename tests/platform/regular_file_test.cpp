// Reading a path that came from outside: a named pipe, a device or a folder is refused at once by
// every reader of the platform, and a regular file (or a link to one) reads as before.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "platform/archive.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/regular_file.h"
#include "platform/verified_file.h"
#include "support/case_name.h"
#include "support/named_pipe.h"
#include "support/temp_home.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Feeds the same paths to five ways of reading a file and compares only success, failure and the
// error text. A table row wraps one reader behind a common signature, and the parameterised suite
// runs its two tests once per row. Special paths go through a time limit, because a reader that
// opened one could hang instead of failing. The last test looks at the descriptor that
// open_regular hands back.
struct Reader {
    const char* name;
    std::function<Result<void>(const fs::path&, const fs::path& scratch)> read;
};

// A further reader is covered by adding a row; map drops the value where a reader returns one, so
// that each fits Result<void>.
const Reader READERS[] = {
    {"open_regular", [](const fs::path& p, const fs::path&) { return files::open_regular(p).map([](auto&&) {}); }},
    {"read_text", [](const fs::path& p, const fs::path&) { return files::read_text(p).map([](auto&&) {}); }},
    {"file_hex", [](const fs::path& p, const fs::path&) {
         return digest::file_hex(p, digest::Algorithm::sha1).map([](auto&&) {}); }},
    {"append_from", [](const fs::path& p, const fs::path& scratch) -> Result<void> {
         // This reader needs a destination, so the copy goes into scratch. An error from create
         // would come back in its place, and the NOT_REGULAR_FILE check tells the two apart.
         ORVEL_TRY(file, files::VerifiedFile::create(scratch / "copy"));
         return file.append_from(p); }},
    {"archive list", [](const fs::path& p, const fs::path&) { return archive::list(p).map([](auto&&) {}); }},
};

class SpecialFiles : public ::testing::TestWithParam<Reader> {
protected:
    TempDir dir;
};

TEST_P(SpecialFiles, AreRefusedWithoutWaiting) {
    NamedPipe pipe(dir.path() / "pack.mrpack");
    fs::create_directories(dir.path() / "folder.zip");
    fs::create_symlink(pipe.path(), dir.path() / "link-to-pipe.zip");
    // /dev/zero never ends: a reader that took it would fill memory or hash for ever.
    for (const fs::path& special : {pipe.path(), dir.path() / "folder.zip", dir.path() / "link-to-pipe.zip",
                                   fs::path("/dev/zero")}) {
        // Two layers come back: the outer is empty if the read is still stuck after 5 seconds, the
        // inner is the reader's own Result.
        auto answer = pipe.answer_within(5s, [&] { return GetParam().read(special, dir.path()); });
        ASSERT_TRUE(answer) << special << " held the reader";
        ASSERT_FALSE(*answer) << special;
        EXPECT_NE(answer->error().message.find(files::NOT_REGULAR_FILE), std::string::npos)
            << special << ": " << answer->error().message;
    }
}

TEST_P(SpecialFiles, ARegularFileAndALinkToOneRead) {
    auto file = ZipBuilder().add("a.txt", "abc").write(dir.path() / "real.zip");
    fs::create_symlink(file, dir.path() / "link.zip");
    for (const fs::path& path : {file, dir.path() / "link.zip"}) {
        auto read = GetParam().read(path, dir.path());
        EXPECT_TRUE(read) << path << ": " << read.error().message;
    }
    // A missing file keeps the system's own message, so it can be told from a path of the wrong
    // kind.
    EXPECT_EQ(files::open_regular(dir.path() / "none.zip").error().message, "No such file or directory");
}

// gtest allows only letters, digits and underscores in these names, so the space in "archive list"
// has to go.
INSTANTIATE_TEST_SUITE_P(Readers, SpecialFiles, ::testing::ValuesIn(READERS),
                         [](const auto& info) { return sanitize(info.param.name); });

TEST(OpenRegular, TheDescriptorReadsAsUsual) {
    TempDir dir;
    auto path = dir.write("a.txt", "hello");
    auto fd = files::open_regular(path);
    ASSERT_TRUE(fd) << fd.error().message;
    char buffer[8] = {};
    EXPECT_EQ(::read(fd->get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << "the non-blocking open is undone";
}

}  // namespace
}  // namespace orvel::testing
