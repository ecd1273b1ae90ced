#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/fs.h"
#include "support/temp_home.h"

namespace orvel::files {
namespace {

using orvel::testing::TempDir;
using orvel::testing::read_file;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

unsigned mode_of(const fs::path& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Both writers, the flushed one and the one for re-fetchable downloads, replace by rename alone.
TEST(WriteAtomic, CreatesWithTheModeAndReplacesByRename) {
    for (auto writer : {&write_atomic, &write_replacing}) {
        TempDir dir;
        auto target = dir.path() / "orvel_config.json";
        ASSERT_TRUE(writer(target, "first", 0600));
        EXPECT_EQ(read_file(target), "first");
        EXPECT_EQ(mode_of(target), 0600u);

        // A hard link to the old file still sees the old bytes: the new content arrived as a new file
        // renamed over the name, never as an in-place rewrite a crash could leave half done.
        auto old_link = dir.path() / "old-link";
        fs::create_hard_link(target, old_link);
        ASSERT_TRUE(writer(target, "second, longer content", 0600));
        EXPECT_EQ(read_file(target), "second, longer content");
        EXPECT_EQ(read_file(old_link), "first");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"old-link", "orvel_config.json"}));
    }
}

TEST(WriteAtomic, NewFilesHonourTheMaskAndReplacedFilesKeepTheirMode) {
    TempDir dir;
    auto old_mask = ::umask(027);
    auto created = write_atomic(dir.path() / "new.txt", "x", 0666);
    ::umask(old_mask);
    ASSERT_TRUE(created);
    EXPECT_EQ(mode_of(dir.path() / "new.txt"), 0640u);

    auto target = dir.write("script.sh", "old");
    fs::permissions(target, static_cast<fs::perms>(0750));
    ASSERT_TRUE(write_atomic(target, "new"));
    EXPECT_EQ(mode_of(target), 0750u);
}

TEST(WriteAtomic, FailureLeavesNoTemporaryFileAndTheTargetUntouched) {
    TempDir dir;
    // The target is a folder: the final rename fails after the temporary file was written.
    fs::create_directory(dir.path() / "taken");
    dir.write("taken/inside.txt", "keep");
    auto result = write_atomic(dir.path() / "taken", "content");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, std::strerror(EISDIR));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken"}));
    EXPECT_EQ(read_file(dir.path() / "taken/inside.txt"), "keep");

    auto missing = write_atomic(dir.path() / "no-such-folder" / "file", "content");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, std::strerror(ENOENT));
}

TEST(ReadText, ReadsBytesAndReportsTheSystemText) {
    TempDir dir;
    std::string bytes("a\0b\xff", 4);
    auto path = dir.write("f.bin", bytes);
    auto text = read_text(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, bytes);
    auto missing = read_text(dir.path() / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, std::strerror(ENOENT));
    EXPECT_FALSE(read_text(dir.path()));
}

TEST(TempSibling, StaysInTheSameFolderWithAFreshName) {
    fs::path target = "/some/folder/orvel_config.json";
    auto a = temp_sibling(target);
    auto b = temp_sibling(target);
    EXPECT_EQ(a.parent_path(), target.parent_path());
    EXPECT_EQ(a.filename().string().rfind("orvel_config.json.orvel-tmp-", 0), 0u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace orvel::files
