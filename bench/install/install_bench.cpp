// Installation throughput against a local static server (run.sh starts nginx and the references).
//
//   orvel_install_bench generate ROOT PORT   writes a synthetic version under ROOT/www and the list
//                                            of its files (ROOT/files.txt: url, relative path)
//   orvel_install_bench install ROOT PORT GAME  installs it into GAME; prints the seconds taken
//   orvel_install_bench evict DIR...         drops the cached pages of every file below DIR (for a
//                                            cold-cache round) and prints how many stayed resident
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "download/download_log.h"
#include "install/game_installation.h"
#include "core/app_state.h"
#include "platform/credentials.h"
#include "platform/digest.h"
#include "platform/json.h"
#include "support/bench_files.h"
#include "support/synthetic_version.h"

namespace fs = std::filesystem;
using namespace orvel;

namespace {

using bench::noise;
using bench::write;

// Sizes shaped like a recent version: most asset objects a few KB, a quarter tens to hundreds of KB
// (sounds), a few above half a MB (music); libraries from tens of KB to a few MB.
std::size_t asset_size(std::size_t i) {
    std::uint64_t r = (i * 2654435761u) % 1000;
    if (r < 700) return 1024 + (r * 37 % 19) * 1024;
    if (r < 950) return 20 * 1024 + (r * 53 % 180) * 1024;
    return 512 * 1024 + (r * 71 % 1536) * 1024;
}

int generate(const fs::path& root, int port) {
    const fs::path www = root / "www";
    const std::string b = bench::local_base(port);
    std::ofstream files(root / "files.txt");
    Json libraries = Json::array();
    for (int i = 0; i < 100; ++i) {
        std::string path = fmt::format("org/bench/lib{0}/1.0/lib{0}-1.0.jar", i);
        std::string bytes = noise(20 * 1024 + (i * 7919 % 100) * 30 * 1024, 1000 + i);
        write(www / "libraries" / path, bytes);
        libraries.push_back({{"name", fmt::format("org.bench:lib{}:1.0", i)},
                             {"downloads",
                              {{"artifact",
                                {{"path", path}, {"url", b + "/libraries/" + path}, {"sha1", digest::sha1_hex(bytes)},
                                 {"size", bytes.size()}}}}}});
        files << b << "/libraries/" << path << " libraries/" << path << "\n";
    }
    Json objects = Json::object();
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string bytes = noise(asset_size(i), 50000 + i);
        std::string hash = digest::sha1_hex(bytes);
        write(www / "resources" / hash.substr(0, 2) / hash, bytes);
        objects[fmt::format("minecraft/bench/object{}.ogg", i)] = {{"hash", hash}, {"size", bytes.size()}};
        files << b << "/resources/" << hash.substr(0, 2) << "/" << hash << " assets/objects/" << hash.substr(0, 2) << "/"
              << hash << "\n";
    }
    const std::string client_sha1 = bench::write_version(
        www, b, {.id = "bench", .index_id = "bench-index", .objects = std::move(objects), .libraries = std::move(libraries),
                 .client = noise(25 * 1024 * 1024, 7)});
    files << b << "/data/v1/objects/" << client_sha1 << "/client.jar versions/bench/bench.jar\n";
    return 0;
}

// With ORVEL_BENCH_TRACE set, each new stage text goes to standard error with the time since the
// start, which shows where an installation spends its time.
class StageTrace : public Emitter {
public:
    void emit(const std::string&, const Json& payload) override {
        if (!trace_) return;
        std::string stage = payload.value("stage", "");
        std::lock_guard lock(mutex_);
        if (stage == last_) return;
        last_ = stage;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(stderr, "[trace %8.1f ms] %s\n", ms, stage.c_str());
    }

private:
    const bool trace_ = std::getenv("ORVEL_BENCH_TRACE") != nullptr;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::string last_;
};

int run_install(int port, const fs::path& game) {
    AppConfig config = AppConfig::fresh();
    config.game_dir = game.string();
    AppState state(game / "orvel_config.json", game, config, memory_credential_store());
    StageTrace events;
    Endpoints endpoints;
    endpoints.install = bench::local_install_endpoints(port);
    Timings timings;
    download::DownloadLog log(standard_error());
    const install::InstallerJava java = launch::system_java_places(app_folders::process_env());
    install::InstallServices services{state, events, endpoints, timings, log, java};
    return bench::print_seconds([&] { return install::install_game(services, {"bench", "bench", std::nullopt, "", false}); });
}

// Asks the kernel to drop each file's clean cached pages (written data was synced by the caller),
// then counts with mincore how many pages are still resident.
int evict(int count, char** folders) {
    std::size_t files = 0, pages = 0, resident = 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    for (int i = 0; i < count; ++i) {
        for (const auto& entry : fs::recursive_directory_iterator(folders[i])) {
            if (!entry.is_regular_file()) continue;
            int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            const std::size_t size = entry.file_size();
            if (size > 0) {
                void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
                if (map != MAP_FAILED) {
                    std::vector<unsigned char> in_core((size + page - 1) / page);
                    if (::mincore(map, size, in_core.data()) == 0)
                        for (unsigned char c : in_core) resident += c & 1;
                    pages += in_core.size();
                    ::munmap(map, size);
                }
            }
            ::close(fd);
            ++files;
        }
    }
    std::printf("evicted %zu files; resident afterwards: %.1f%%\n", files, pages ? 100.0 * resident / pages : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "evict") return evict(argc - 2, argv + 2);
    if (argc >= 4 && std::string(argv[1]) == "generate") return generate(argv[2], std::atoi(argv[3]));
    if (argc >= 5 && std::string(argv[1]) == "install") return run_install(std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: %s generate ROOT PORT | install ROOT PORT GAME\n", argv[0]);
    return 2;
}
