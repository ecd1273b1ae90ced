#pragma once
// Digests and Base64 on OpenSSL; streaming hashers for downloads that hash while they write.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvel::digest {

enum class Algorithm { sha1, sha256, md5 };

class Hasher {
public:
    explicit Hasher(Algorithm algorithm);
    ~Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    void update(std::string_view bytes);
    std::string hex();  // lower-case; finishes the hash
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string md5_hex(std::string_view bytes);
std::string md5_raw(std::string_view bytes);  // 16 raw bytes
// Hash of a file's content; the error names the file's read failure.
Result<std::string> file_hex(const std::filesystem::path& path, Algorithm algorithm);

// Exactly 40 lower-case hexadecimal digits: a SHA-1 as the launcher writes and compares it.
bool is_sha1_text(std::string_view text);
// The SHA-1 a published `.sha1` body names: white space before it skipped, its 40 characters
// lower-cased, whatever follows them (a file name, a line break) left; none when those are not 40
// hexadecimal digits.
std::optional<std::string> sha1_text(std::string_view body);
// True when `path` is a regular file that can be read and its SHA-1 equals `sha1` (as
// `is_sha1_text` writes it) exactly.
bool file_has_sha1(const std::filesystem::path& path, std::string_view sha1);

std::string base64_encode(std::string_view bytes);

enum class Base64Padding { required, optional };
// Standard alphabet (`+`, `/`), no white space. With `required` (the default) the text must carry its
// canonical `=` padding; unused bits of the last symbol must be zero either way. The error describes
// the fault (for example "Invalid symbol 10, offset 4."); callers put their own text in front.
Result<std::string> base64_decode(std::string_view text, Base64Padding padding = Base64Padding::required);

}  // namespace orvel::digest
