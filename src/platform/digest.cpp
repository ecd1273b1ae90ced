#include "platform/digest.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/loaded_library.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace orvel::digest {

namespace {

// OpenSSL's digest functions, from the library opened when the first digest is taken (see
// loaded_library.h): an idle launcher hashes nothing.
struct CryptoApi {
    decltype(&::EVP_sha1) sha1;
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_md5) md5;
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_MD_CTX_new) context_new;
    decltype(&::EVP_MD_CTX_free) context_free;
    decltype(&::EVP_DigestInit_ex) init;
    decltype(&::EVP_DigestUpdate) update;
    decltype(&::EVP_DigestFinal_ex) final;
    decltype(&::EVP_EncodeBlock) encode_block;
};

const CryptoApi& crypto() {
    static const CryptoApi api = [] {
        static LoadedLibrary* library = new LoadedLibrary("libcrypto.so.3");
        const LoadedLibrary& l = *library;
        return CryptoApi{
            l.function<std::remove_pointer_t<decltype(CryptoApi::sha1)>>("EVP_sha1"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::sha256)>>("EVP_sha256"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::md5)>>("EVP_md5"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::digest)>>("EVP_Digest"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::context_new)>>("EVP_MD_CTX_new"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::context_free)>>("EVP_MD_CTX_free"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::init)>>("EVP_DigestInit_ex"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::update)>>("EVP_DigestUpdate"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::final)>>("EVP_DigestFinal_ex"),
            l.function<std::remove_pointer_t<decltype(CryptoApi::encode_block)>>("EVP_EncodeBlock"),
        };
    }();
    return api;
}

const EVP_MD* algorithm_md(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::sha1: return crypto().sha1();
        case Algorithm::sha256: return crypto().sha256();
        case Algorithm::md5: return crypto().md5();
    }
    return crypto().sha256();
}

// MD5 (RFC 1321) of a short text, computed here: the offline player's identity is derived from
// it while the page starts, and opening the cryptography library for that alone would cost the idle
// launcher several megabytes. Streaming and file digests still go through OpenSSL.
std::string md5_of(std::string_view bytes) {
    static constexpr std::uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int SHIFT[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    // The message, a 1 bit, zeros up to 56 bytes past a multiple of 64, and the bit length (little end).
    std::string message(bytes);
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56) message.push_back('\0');
    for (int i = 0; i < 8; ++i) message.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            m[i] = 0;
            for (int b = 3; b >= 0; --b) m[i] = m[i] << 8 | static_cast<unsigned char>(message[block + 4 * i + b]);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            if (i < 16) f = (b & c) | (~b & d), g = i;
            else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
            else f = c ^ (b | ~d), g = (7 * i) % 16;
            const std::uint32_t sum = a + f + K[i] + m[g];
            const int shift = SHIFT[(i / 16) * 4 + i % 4];
            a = d;
            d = c;
            c = b;
            b += sum << shift | sum >> (32 - shift);
        }
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    }
    std::string out(16, '\0');
    for (int i = 0; i < 16; ++i) out[i] = static_cast<char>((state[i / 4] >> (8 * (i % 4))) & 0xff);
    return out;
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
    crypto().digest(bytes.data(), bytes.size(), out, &size, algorithm_md(algorithm), nullptr);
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
    EVP_MD_CTX* context = crypto().context_new();
    std::string result;
    bool finished = false;
    ~Impl() { crypto().context_free(context); }
};

Hasher::Hasher(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
    crypto().init(impl_->context, algorithm_md(algorithm), nullptr);
}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view bytes) {
    if (!impl_->finished) crypto().update(impl_->context, bytes.data(), bytes.size());
}

std::string Hasher::hex() {
    // Finishing twice would hash nothing; the first result stands.
    if (!impl_->finished) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        crypto().final(impl_->context, out, &size);
        impl_->result = to_hex(out, size);
        impl_->finished = true;
    }
    return impl_->result;
}

std::string sha1_hex(std::string_view bytes) { return hex_digest(Algorithm::sha1, bytes); }
std::string sha256_hex(std::string_view bytes) { return hex_digest(Algorithm::sha256, bytes); }
std::string md5_raw(std::string_view bytes) { return md5_of(bytes); }
std::string md5_hex(std::string_view bytes) {
    const std::string raw = md5_of(bytes);
    return to_hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

Result<std::string> file_hex(const std::filesystem::path& path, Algorithm algorithm) {
    auto failure = [&](int error) { return fail(fmt::format("{}: {}", path.string(), std::strerror(error))); };
    auto opened = files::open_regular(path);
    if (!opened) return fail(fmt::format("{}: {}", path.string(), opened.error().message));
    Hasher hasher(algorithm);
    std::string buffer(256 * 1024, '\0');
    for (;;) {
        ssize_t n = ::read(opened->get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        if (n == 0) break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    return hasher.hex();
}

bool is_sha1_text(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::string> sha1_text(std::string_view body) {
    const auto start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return std::nullopt;
    std::string digest = ascii_lower(body.substr(start, 40));
    if (!is_sha1_text(digest)) return std::nullopt;
    return digest;
}

bool file_has_sha1(const std::filesystem::path& path, std::string_view sha1) {
    auto actual = file_hex(path, Algorithm::sha1);
    return actual && *actual == sha1;
}

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = crypto().encode_block(reinterpret_cast<unsigned char*>(out.data()),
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
