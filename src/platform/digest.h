#pragma once
// Digests and Base64 on OpenSSL; streaming hashers for downloads that hash while they write.
#include <filesystem>
#include <memory>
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

std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);  // standard alphabet, padding optional

}  // namespace orvel::digest
