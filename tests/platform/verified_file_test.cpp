#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/digest.h"
#include "platform/verified_file.h"
#include "support/temp_home.h"

namespace orvel::files {
namespace {

using orvel::testing::read_file;
using orvel::testing::TempDir;
using Fault = CommitError::Fault;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

const std::string BODY = "chunk one|chunk two";

VerifiedFile written(const fs::path& destination, VerifiedFileOptions options = {}) {
    auto file = VerifiedFile::create(destination, options);
    EXPECT_TRUE(file) << file.error().message;
    EXPECT_TRUE(file->write("chunk one|"));
    EXPECT_TRUE(file->write("chunk two"));
    return std::move(*file);
}

TEST(VerifiedFile, CommitsByRenameAfterTheChecksPass) {
    TempDir dir;
    const fs::path target = dir.path() / "client.jar";
    auto file = written(target, {.sha256 = true});
    EXPECT_EQ(file.temp_path().parent_path(), dir.path());
    EXPECT_FALSE(fs::exists(target));  // nothing carries the final name before the commit
    auto done = file.commit({.size = BODY.size(), .sha1 = digest::sha1_hex(BODY), .sha256 = digest::sha256_hex(BODY)});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(read_file(target), BODY);
    EXPECT_EQ(file.size(), BODY.size());
    EXPECT_EQ(file.sha1(), digest::sha1_hex(BODY));
    EXPECT_EQ(file.sha256(), digest::sha256_hex(BODY));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"client.jar"});
}

TEST(VerifiedFile, SecondDigestOnlyWhenAsked) {
    TempDir dir;
    auto file = written(dir.path() / "a");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(file.sha1(), digest::sha1_hex(BODY));
    EXPECT_EQ(file.sha256(), "");
}

struct MismatchCase {
    const char* name;
    FileChecks checks;
    Fault fault;
};

class VerifiedFileMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(VerifiedFileMismatch, KeepsTheEarlierFileAndRemovesTheTemporaryOnDestruction) {
    TempDir dir;
    const fs::path target = dir.write("lib.jar", "earlier good copy");
    {
        auto file = written(target, {.sha256 = true});
        auto done = file.commit(GetParam().checks);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().fault, GetParam().fault);
        // The caller words its own message from what the file turned out to be.
        EXPECT_EQ(file.size(), BODY.size());
        EXPECT_EQ(file.sha1(), digest::sha1_hex(BODY));
        EXPECT_EQ(read_file(target), "earlier good copy");
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"lib.jar"});
}

INSTANTIATE_TEST_SUITE_P(
    Checks, VerifiedFileMismatch,
    ::testing::Values(MismatchCase{"size_short", {.size = BODY.size() + 1}, Fault::size},
                      MismatchCase{"size_before_digest", {.size = 1, .sha1 = "0"}, Fault::size},
                      MismatchCase{"sha1", {.size = BODY.size(), .sha1 = digest::sha1_hex("other")}, Fault::sha1},
                      MismatchCase{"sha1_upper_case_is_not_the_digest",
                                   {.sha1 = [] {
                                        std::string upper = digest::sha1_hex(BODY);
                                        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                                        return upper;
                                    }()},
                                   Fault::sha1},
                      MismatchCase{"sha256", {.sha1 = digest::sha1_hex(BODY), .sha256 = "00"}, Fault::sha256}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit that must not replace: an existing name is refused and left as it was, and the same
// temporary then goes in under another name.
TEST(VerifiedFile, CommitNewNeverReplacesAFile) {
    TempDir dir;
    const fs::path taken = dir.write("Song.mp3", "stored");
    auto file = written(taken);
    auto refused = file.commit_new(taken, {.size = BODY.size()});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().fault, Fault::exists);
    EXPECT_EQ(read_file(taken), "stored");
    EXPECT_TRUE(fs::exists(file.temp_path()));
    ASSERT_TRUE(file.commit_new(dir.path() / "Song (1).mp3", {.size = BODY.size()}));
    EXPECT_EQ(read_file(dir.path() / "Song (1).mp3"), BODY);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Song (1).mp3", "Song.mp3"}));
}

TEST(VerifiedFile, AbortAndDestructionRemoveTheTemporary) {
    TempDir dir;
    {
        auto file = written(dir.path() / "a.zip");
        ASSERT_TRUE(fs::exists(file.temp_path()));
        file.abort();
        EXPECT_FALSE(fs::exists(file.temp_path()));
        EXPECT_FALSE(file.commit());  // an aborted file never takes the destination's place
    }
    { auto dropped = written(dir.path() / "b.zip"); }
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(VerifiedFile, KeepAsSetsTheReceivedFileAside) {
    TempDir dir;
    {
        auto file = written(dir.path() / "mod.jar");
        ASSERT_FALSE(file.commit({.size = 1}));
        ASSERT_TRUE(file.keep_as(dir.path() / "mod.jar.bad"));
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"mod.jar.bad"});
    EXPECT_EQ(read_file(dir.path() / "mod.jar.bad"), BODY);
}

TEST(VerifiedFile, NamedTemporaryIsTruncatedAndFreshOnesNeverShared) {
    TempDir dir;
    const fs::path target = dir.path() / "client.jar";
    const fs::path named = dir.write("client.tmp", "stale bytes of an earlier try that are longer");
    auto file = written(target, {.temp_path = named});
    EXPECT_EQ(file.temp_path(), named);
    ASSERT_TRUE(file.commit({.size = BODY.size()}));
    EXPECT_EQ(read_file(target), BODY);
    EXPECT_FALSE(fs::exists(named));

    auto first = VerifiedFile::create(target);
    auto second = VerifiedFile::create(target);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->temp_path(), second->temp_path());
}

TEST(VerifiedFile, SystemTextsForCreateAndRenameFailures) {
    TempDir dir;
    auto missing = VerifiedFile::create(dir.path() / "no-such-folder" / "a");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");

    // A destination that is a folder with content cannot be replaced by a file.
    dir.write("occupied/inside", "x");
    {
        auto file = written(dir.path() / "occupied");
        auto done = file.commit();
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().fault, Fault::rename);
        EXPECT_EQ(done.error().message, "Is a directory");
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"occupied"});
}

TEST(VerifiedFile, AppendsAnotherFilesContent) {
    TempDir dir;
    const std::string big(700 * 1024, 'q');  // more than one read buffer
    const fs::path source = dir.write("source.bin", big);
    auto file = VerifiedFile::create(dir.path() / "copy.bin");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("head:"));
    ASSERT_TRUE(file->append_from(source));
    ASSERT_TRUE(file->commit({.size = big.size() + 5, .sha1 = digest::sha1_hex("head:" + big)}));
    EXPECT_EQ(read_file(dir.path() / "copy.bin"), "head:" + big);
    EXPECT_EQ(file->append_from(dir.path() / "absent").error().message, "No such file or directory");
}

}  // namespace
}  // namespace orvel::files
