#include "platform/digest.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace orvel::digest {

namespace {

const EVP_MD* algorithm_md(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::sha1: return EVP_sha1();
        case Algorithm::sha256: return EVP_sha256();
        case Algorithm::md5: return EVP_md5();
    }
    return EVP_sha256();
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(DIGITS[bytes[i] >> 4]);
        out.push_back(DIGITS[bytes[i] & 0xf]);
    }
    return out;
}

std::string raw_digest(Algorithm algorithm, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &size, algorithm_md(algorithm), nullptr);
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string hex_digest(Algorithm algorithm, std::string_view bytes) {
    auto raw = raw_digest(algorithm, bytes);
    return to_hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

struct Hasher::Impl {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string result;
    bool finished = false;
    ~Impl() { EVP_MD_CTX_free(context); }
};

Hasher::Hasher(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
    EVP_DigestInit_ex(impl_->context, algorithm_md(algorithm), nullptr);
}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view bytes) {
    if (!impl_->finished) EVP_DigestUpdate(impl_->context, bytes.data(), bytes.size());
}

std::string Hasher::hex() {
    // Finishing twice would hash nothing; the first result stands.
    if (!impl_->finished) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(impl_->context, out, &size);
        impl_->result = to_hex(out, size);
        impl_->finished = true;
    }
    return impl_->result;
}

std::string sha1_hex(std::string_view bytes) { return hex_digest(Algorithm::sha1, bytes); }
std::string sha256_hex(std::string_view bytes) { return hex_digest(Algorithm::sha256, bytes); }
std::string md5_hex(std::string_view bytes) { return hex_digest(Algorithm::md5, bytes); }
std::string md5_raw(std::string_view bytes) { return raw_digest(Algorithm::md5, bytes); }

Result<std::string> file_hex(const std::filesystem::path& path, Algorithm algorithm) {
    auto failure = [&](int error) { return fail(fmt::format("{}: {}", path.string(), std::strerror(error))); };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    Hasher hasher(algorithm);
    std::string buffer(256 * 1024, '\0');
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return failure(error);
        }
        if (n == 0) break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return hasher.hex();
}

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// Written here rather than on EVP_DecodeBlock: that one accepts white space, ignores where padding
// stands and cannot say which symbol is wrong, and the callers need strict input and a useful message.
Result<std::string> base64_decode(std::string_view text, Base64Padding padding) {
    std::size_t pad = 0;
    while (pad < text.size() && pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    std::string_view body = text.substr(0, text.size() - pad);
    for (std::size_t i = 0; i < body.size(); ++i) {
        auto c = static_cast<unsigned char>(body[i]);
        if (base64_value(c) < 0) return fail(fmt::format("Invalid symbol {}, offset {}.", c, i));
    }
    if (body.size() % 4 == 1) return fail(fmt::format("Invalid input length: {}", text.size()));
    std::size_t needed = (4 - body.size() % 4) % 4;
    if (pad != 0 && pad != needed) return fail("Invalid padding");
    if (padding == Base64Padding::required && pad != needed) return fail("Invalid padding");

    std::string out;
    out.reserve(body.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (char ch : body) {
        bits = (bits << 6) | static_cast<std::uint32_t>(base64_value(static_cast<unsigned char>(ch)));
        if (++count == 4) {
            out.push_back(static_cast<char>((bits >> 16) & 0xff));
            out.push_back(static_cast<char>((bits >> 8) & 0xff));
            out.push_back(static_cast<char>(bits & 0xff));
            bits = 0;
            count = 0;
        }
    }
    if (count > 0) {
        // Two symbols carry one byte, three carry two; the leftover low bits must be zero.
        int unused = count == 2 ? 4 : 2;
        if ((bits & ((1u << unused) - 1)) != 0) {
            std::size_t last = body.size() - 1;
            return fail(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(body[last]), last));
        }
        bits >>= unused;
        if (count == 3) out.push_back(static_cast<char>((bits >> 8) & 0xff));
        out.push_back(static_cast<char>(bits & 0xff));
    }
    return out;
}

}  // namespace orvel::digest
