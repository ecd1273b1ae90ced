/*
 * Checks the digest and base64 helpers against fixed vectors and against each other. The one-shot
 * functions are tied to known values first; the streaming `Hasher` and `file_hex` are then
 * compared with them on longer data. Reading a digest out of text comes in a lenient form,
 * `sha1_text`, and a strict one, `is_sha1_text`. The table-driven tests take their names from the
 * label in each row, so labels must be unique and made of letters, digits and underscores.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/digest.h"
#include "support/temp_home.h"

namespace orvel::digest {
namespace {

TEST(Digest, KnownVectors) {
    EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The raw form is the 16 digest bytes themselves, the same value that the hex form spells in
    // 32 digits.
    EXPECT_EQ(md5_raw("abc"), std::string("\x90\x01\x50\x98\x3c\xd2\x4f\xb0\xd6\x96\x3f\x7d\x28\xe1\x7f\x72", 16));
}

// The one-shot MD5 is computed without OpenSSL: the published vectors, and every length around the
// padding's block edges against the streaming hasher (which is OpenSSL's).
TEST(Digest, OneShotMd5MatchesThePublishedVectorsAndTheStreamingHasher) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, expected] : vectors) EXPECT_EQ(md5_hex(text), expected) << text;
    std::string data;
    // The byte is appended in the loop's step, so `data` holds exactly `length` bytes in each
    // round. Going from 0 to 130 crosses 55/56 and 119/120, where the padding needs another block,
    // and the block ends at 64 and 128.
    for (int length = 0; length <= 130; ++length, data.push_back(static_cast<char>(length * 37 + 200))) {
        Hasher streamed(Algorithm::md5);
        streamed.update(data);
        EXPECT_EQ(md5_hex(data), streamed.hex()) << length;
    }
}

TEST(Digest, StreamingInPiecesEqualsOneShotAndFileHex) {
    std::string data;
    for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i * 31 + 7));
    Hasher hasher(Algorithm::sha1);
    // 4099 is no multiple of the 64-byte block, so pieces begin and end inside blocks and the
    // hasher has to carry the remainder over. The last piece is shorter, 773 bytes, because
    // `substr` stops at the end.
    for (std::size_t at = 0; at < data.size(); at += 4099) hasher.update(std::string_view(data).substr(at, 4099));
    EXPECT_EQ(hasher.hex(), sha1_hex(data));
    EXPECT_EQ(hasher.hex(), sha1_hex(data));  // asking again gives the same answer

    Hasher moved = Hasher(Algorithm::sha256);
    moved.update(data);
    EXPECT_EQ(moved.hex(), sha256_hex(data));

    orvel::testing::TempDir dir;
    auto path = dir.write("blob", data);
    EXPECT_EQ(file_hex(path, Algorithm::sha1), sha1_hex(data));
    EXPECT_EQ(file_hex(path, Algorithm::md5), md5_hex(data));
    // A file that cannot be opened gives an error carrying the system's own text, not the digest
    // of empty input.
    auto missing = file_hex(dir.path() / "absent", Algorithm::sha1);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find(std::strerror(ENOENT)), std::string::npos);
}

// What a published `.sha1` body names: a repository serves the digest alone, with a line break, in
// capitals, or followed by the file's name; anything else names no SHA-1.
struct Sha1BodyCase {
    const char* label;
    std::string body;
    // Empty when the body names no SHA-1; otherwise the digest in lower case, whatever case the
    // body used.
    std::optional<std::string> sha1;
};

class Sha1Body : public ::testing::TestWithParam<Sha1BodyCase> {};

TEST_P(Sha1Body, ReadsThePublishedDigest) {
    const auto& c = GetParam();
    EXPECT_EQ(sha1_text(c.body), c.sha1);
}

// The SHA-1 of the three bytes "abc", as in the known vectors above.
const std::string ABC_SHA1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

// White space around the digest is ignored and capitals are lowered, but the first word must be 40
// hex digits. The 39 digits followed by a line break make 40 characters, so counting characters
// alone would wrongly accept that row.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sha1Body,
    ::testing::Values(Sha1BodyCase{"bare", ABC_SHA1, ABC_SHA1},
                      Sha1BodyCase{"line_break", ABC_SHA1 + "\r\n", ABC_SHA1},
                      Sha1BodyCase{"upper_case", "A9993E364706816ABA3E25717850C26C9CD0D89D", ABC_SHA1},
                      Sha1BodyCase{"file_name_after", ABC_SHA1 + "  forge-1.20.1-installer.jar\n", ABC_SHA1},
                      Sha1BodyCase{"white_space_before", " \t\r\n" + ABC_SHA1, ABC_SHA1},
                      Sha1BodyCase{"empty", "", std::nullopt},
                      Sha1BodyCase{"white_space_only", " \n\t", std::nullopt},
                      Sha1BodyCase{"one_digit_short", ABC_SHA1.substr(0, 39), std::nullopt},
                      Sha1BodyCase{"one_digit_short_then_line_break", ABC_SHA1.substr(0, 39) + "\n", std::nullopt},
                      Sha1BodyCase{"not_hexadecimal", "g" + ABC_SHA1.substr(1), std::nullopt},
                      Sha1BodyCase{"error_page", "<html><head><title>404 Not Found</title></head></html>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// Unlike `sha1_text`, this check converts nothing: capitals are refused, and so are 41 digits, 39
// digits and the empty text.
TEST(Digest, IsSha1TextTakesOnlyFortyLowerCaseHexDigits) {
    EXPECT_TRUE(is_sha1_text(ABC_SHA1));
    EXPECT_FALSE(is_sha1_text("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_FALSE(is_sha1_text(ABC_SHA1 + "0"));
    EXPECT_FALSE(is_sha1_text(ABC_SHA1.substr(1)));
    EXPECT_FALSE(is_sha1_text(""));
}

// A file that is absent gives the same plain no as one with other content, so a caller cannot tell
// the two apart from the answer.
TEST(Digest, FileHasSha1OnlyForTheSameBytes) {
    orvel::testing::TempDir dir;
    EXPECT_TRUE(file_has_sha1(dir.write("abc.bin", "abc"), ABC_SHA1));
    EXPECT_FALSE(file_has_sha1(dir.write("abd.bin", "abd"), ABC_SHA1));
    EXPECT_FALSE(file_has_sha1(dir.path() / "absent", ABC_SHA1));
    // A folder is no file whose digest could match.
    EXPECT_FALSE(file_has_sha1(dir.path(), ABC_SHA1));
}

struct DecodeCase {
    const char* label;
    std::string text;
    bool ok;
    // Holds the decoded bytes when `ok` is true and the exact error message when it is false.
    std::string bytes_or_error;
};

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, Decodes) {
    const auto& c = GetParam();
    auto got = base64_decode(c.text);
    // Stops the test if success and failure are mixed up, so that the next line compares bytes
    // with bytes or message with message.
    ASSERT_EQ(got.has_value(), c.ok) << (got ? *got : got.error().message);
    EXPECT_EQ(got ? *got : got.error().message, c.bytes_or_error);
}

// Messages give the offending byte in decimal and its offset from 0: in "data:image" the colon is
// byte 58 at offset 4. Five symbols are refused because one left over carries just 6 bits, less
// than a byte. In "Zh==" the 'h' stands for 33, binary 100001, and its last four bits belong to no
// byte, so they must be zero; 'g', 100000, passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(DecodeCase{"empty", "", true, ""}, DecodeCase{"one_byte", "Zg==", true, "f"},
                      DecodeCase{"two_bytes", "Zm8=", true, "fo"}, DecodeCase{"three_bytes", "Zm9v", true, "foo"},
                      DecodeCase{"plus_slash", "+/+/", true, "\xfb\xff\xbf"},
                      DecodeCase{"missing_padding", "Zm8", false, "Invalid padding"},
                      DecodeCase{"too_much_padding", "Zm9v==", false, "Invalid padding"},
                      DecodeCase{"line_break", "Zm9v\nZm9v", false, "Invalid symbol 10, offset 4."},
                      DecodeCase{"space", "Zm 9v", false, "Invalid symbol 32, offset 2."},
                      DecodeCase{"url_alphabet", "-_-_", false, "Invalid symbol 45, offset 0."},
                      DecodeCase{"data_prefix", "data:image/png;base64,Zm9v", false, "Invalid symbol 58, offset 4."},
                      DecodeCase{"padding_inside", "Zg==Zm9v", false, "Invalid symbol 61, offset 2."},
                      DecodeCase{"lone_symbol", "Zm9vZ", false, "Invalid input length: 5"},
                      DecodeCase{"nonzero_trailing_bits", "Zh==", false, "Invalid last symbol 104, offset 1."}),
    [](const auto& info) { return std::string(info.param.label); });

// Optional means that the padding may be left out, not that its amount is free: "Zm9v" is a
// complete group, so the single "=" after it is still an error.
TEST(Base64, OptionalPaddingAcceptsBareTextButStillRejectsWrongPadding) {
    EXPECT_EQ(base64_decode("Zm8", Base64Padding::optional), std::string("fo"));
    EXPECT_EQ(base64_decode("Zm8=", Base64Padding::optional), std::string("fo"));
    EXPECT_FALSE(base64_decode("Zm9v=", Base64Padding::optional));
}

TEST(Base64, EncodeRoundTripsEveryLength) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
    std::string data;
    for (int i = 0; i < 70; ++i) {
        // `data` holds `i` bytes at this point, so lengths 0 to 69 are covered, with 0, 1 and 2
        // bytes left over after the groups of three.
        EXPECT_EQ(base64_decode(base64_encode(data)), data) << i;
        data.push_back(static_cast<char>(255 - i * 3));
    }
    // 100 bytes become 136 symbols, longer than the 76 at which MIME encoders break lines; the
    // output must stay on one line, since the strict decoder refuses a line break.
    EXPECT_EQ(base64_encode(std::string(100, 'x')).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace orvel::digest
