#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/utilities.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The two cases below need what a plain machine may lack (a comma locale, a user other than root).
// Their test commands (tests/core/suite.cmake) prepare it and set ORVEL_TEST_NO_SKIP; there, as
// wherever CI requires the real fixtures, a case that still cannot run fails instead of skipping.
bool skipping_allowed() {
    const char* no_skip = std::getenv("ORVEL_TEST_NO_SKIP");
    return (no_skip == nullptr || *no_skip == '\0') && !testing::real_fixtures_required();
}

#define ORVEL_SKIP_OR_FAIL(why)                  \
    do {                                         \
        if (!skipping_allowed()) FAIL() << (why); \
        GTEST_SKIP() << (why);                   \
    } while (false)

struct TextCase {
    const char* name;
    std::string input, expected;
};

class UrlEncode : public ::testing::TestWithParam<TextCase> {};

TEST_P(UrlEncode, EncodesEveryReservedByte) { EXPECT_EQ(url_encode(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, UrlEncode,
                         ::testing::Values(TextCase{"blank_plus_slash", "a b+c/d", "a%20b%2Bc%2Fd"},
                                           TextCase{"unreserved_kept", "~user_1.2-x", "~user_1.2-x"},
                                           TextCase{"empty", "", ""},
                                           TextCase{"chinese_upper_hex", "模组", "%E6%A8%A1%E7%BB%84"},
                                           TextCase{"accented", "é", "%C3%A9"},
                                           TextCase{"percent_encoded_again", "%41", "%2541"},
                                           TextCase{"query_chars", "a=1&b?c#d", "a%3D1%26b%3Fc%23d"},
                                           TextCase{"control_and_nul", std::string("\x01\0z", 3), "%01%00z"},
                                           TextCase{"high_byte_zero_padded", "\x0f\xff", "%0F%FF"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    std::uint64_t bytes;
    std::string expected;
};

class FormatBytes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatBytes, ShowsUnitAndRoundedDigits) { EXPECT_EQ(format_bytes(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatBytes,
    ::testing::Values(SizeCase{"zero", 0, "0 B"}, SizeCase{"below_kib", 1023, "1023 B"},
                      SizeCase{"one_kib", 1024, "1.0 KB"}, SizeCase{"half_up", 1536, "1.5 KB"},
                      SizeCase{"tie_to_even_down", 1280, "1.2 KB"}, SizeCase{"tie_to_even_up", 1792, "1.8 KB"},
                      SizeCase{"just_below_mib_rounds_up_in_kb", 1048575, "1024.0 KB"},
                      SizeCase{"one_mib", 1048576, "1.0 MB"}, SizeCase{"mib_tie", 1048576 + 262144, "1.2 MB"},
                      SizeCase{"just_below_gib", 1073741823, "1024.0 MB"},
                      SizeCase{"one_gib", 1073741824, "1.00 GB"}, SizeCase{"five_gib", 5368709120, "5.00 GB"},
                      SizeCase{"gib_tie_to_even", 1073741824ull + 1073741824ull / 8, "1.12 GB"},
                      SizeCase{"huge", 18446744073709551615ull, "17179869184.00 GB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatBytes, DecimalPointIgnoresTheLocale) {
    // The window toolkit sets the user's locale; a comma locale must not change the text.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) ORVEL_SKIP_OR_FAIL("no de_DE.UTF-8 locale here (LOCPATH unset or wrong)");
    std::string text = format_bytes(1536);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.5 KB");
}

void write_bytes(const fs::path& path, std::size_t count) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

TEST(DirSize, FileMissingAndEmpty) {
    TempDir dir;
    write_bytes(dir.path() / "one.bin", 1234);
    fs::create_directories(dir.path() / "empty");
    EXPECT_EQ(dir_size(dir.path() / "one.bin"), 1234u);
    EXPECT_EQ(dir_size(dir.path() / "missing"), 0u);
    EXPECT_EQ(dir_size(dir.path() / "empty"), 0u);
}

TEST(DirSize, SumsTreeFollowingLinksAndCountsBrokenLinksAsZero) {
    TempDir dir;
    auto root = dir.path() / "root";
    write_bytes(root / "a.bin", 100);
    write_bytes(root / "sub/b.bin", 20);
    write_bytes(root / "sub/deeper/c.bin", 3);
    write_bytes(dir.path() / "outside/big.bin", 5000);
    fs::create_symlink(dir.path() / "outside/big.bin", root / "file_link");
    fs::create_symlink(dir.path() / "outside", root / "dir_link");
    fs::create_symlink(dir.path() / "nowhere", root / "broken_link");
    // The linked file counts once as a file and once inside the linked folder.
    EXPECT_EQ(dir_size(root), 100u + 20u + 3u + 5000u + 5000u);
}

TEST(DirSize, LinkLoopEndsAndFolderReachedTwiceCountsTwice) {
    TempDir dir;
    auto root = dir.path() / "root";
    write_bytes(root / "sub/b.bin", 20);
    fs::create_directory_symlink(root, root / "sub/back_to_root");
    fs::create_directory_symlink(root / "sub", root / "sub_again");
    // sub is measured directly and through sub_again; the links back to root add nothing.
    EXPECT_EQ(dir_size(root), 40u);
}

TEST(DirSize, UnreadableFolderAddsZero) {
    if (::geteuid() == 0) ORVEL_SKIP_OR_FAIL("root reads every folder: run this case as another user");
    TempDir dir;
    write_bytes(dir.path() / "ok/a.bin", 10);
    write_bytes(dir.path() / "locked/b.bin", 99);
    fs::permissions(dir.path() / "locked", fs::perms::none);
    EXPECT_EQ(dir_size(dir.path()), 10u);
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace orvel
