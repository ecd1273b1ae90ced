#pragma once
// What the benchmarks share: bytes that do not compress, writing a file with its folders and
// reading one whole, and timing one installation.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvel::bench {

// Deterministic bytes that do not compress, so no layer gets an easy ride.
inline std::string noise(std::size_t size, std::uint64_t seed) {
    std::string out(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<char>(x >> (8 * k));
    }
    return out;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The whole file; empty when it cannot be read.
inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs `install` (answering a Result), prints the seconds it took on standard output, or its message
// on standard error; the exit status for main.
template <class Install>
int print_seconds(Install&& install) {
    const auto start = std::chrono::steady_clock::now();
    auto result = install();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "installation failed: %s\n", result.error().message.c_str());
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}

}  // namespace orvel::bench
