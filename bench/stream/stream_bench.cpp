// The stream benchmark's two halves:
//
//   orvel_stream_bench serve APP_DATA_DIR
//       runs the loopback media server with the music library's stream answers for the library in
//       APP_DATA_DIR, prints its base address, serves until standard input closes, then prints its
//       peak resident memory (VmHWM) in KiB.
//   orvel_stream_bench fetch URL SIZE COUNT CHUNK SEED
//       asks for COUNT random ranges of CHUNK bytes of the SIZE-byte file at URL over one kept-alive
//       connection (the way a media element reads while it seeks), checks every answer is a 206 of
//       the length asked, and prints the seconds taken and a checksum of the bytes (the same seed gives
//       the same ranges, so two servers of the same file print the same checksum).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include <curl/curl.h>

#include "music/stream.h"
#include "platform/shell/media_server.h"

namespace {

long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int serve(const char* app_data) {
    orvel::shell::MediaServer server;
    server.set_stream_handler(orvel::music::stream_handler(app_data));
    if (auto started = server.start({}); !started) {
        std::fprintf(stderr, "%s\n", started.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", server.base_url().c_str());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server.stop();
    std::printf("%ld\n", peak_kib());
    return 0;
}

struct Sink {
    std::uint64_t bytes = 0;
    std::uint64_t sum = 0;
};

size_t take(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // A cheap checksum of every 4093rd byte of the stream, so a wrong range shows; the positions
    // count from the first byte received, whatever pieces the server sends it in.
    std::uint64_t next = (4093 - sink->bytes % 4093) % 4093;
    for (size_t i = next; i < n; i += 4093) sink->sum = sink->sum * 31 + static_cast<unsigned char>(data[i]);
    sink->bytes += n;
    return n;
}

int fetch(const std::string& url, std::uint64_t size, unsigned count, std::uint64_t chunk, unsigned seed) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    Sink sink;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::uint64_t> start(0, size - chunk);
    auto begin = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < count; ++i) {
        std::uint64_t first = start(random);
        std::string range = std::to_string(first) + "-" + std::to_string(first + chunk - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        std::uint64_t before = sink.bytes;
        if (CURLcode rc = curl_easy_perform(curl); rc != CURLE_OK) {
            std::fprintf(stderr, "request %u failed: %s\n", i, curl_easy_strerror(rc));
            return 1;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 206 || sink.bytes - before != chunk) {
            std::fprintf(stderr, "request %u: status %ld, %llu bytes\n", i, status,
                         static_cast<unsigned long long>(sink.bytes - before));
            return 1;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%.3f %llx\n", seconds, static_cast<unsigned long long>(sink.sum));
    curl_easy_cleanup(curl);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 3) return serve(argv[2]);
    if (mode == "fetch" && argc == 7)
        return fetch(argv[2], std::stoull(argv[3]), static_cast<unsigned>(std::stoul(argv[4])), std::stoull(argv[5]),
                     static_cast<unsigned>(std::stoul(argv[6])));
    std::fprintf(stderr, "usage: %s serve APP_DATA_DIR | fetch URL SIZE COUNT CHUNK SEED\n", argv[0]);
    return 2;
}
