// Times the check a launch makes before Java starts (launch::missing_files over the version read
// from its documents) against a plain stat(2) of the same files, side by side in one process.
//   orvel_launch_check_bench GAME [FIXTURES] [ROUNDS]
// writes a game folder of five installed versions into GAME (from the real documents in FIXTURES
// when given, else synthetic ones of the same size), then prints one line per version: the number
// of files, the median and the minimum of each side in microseconds, and the ratio of the medians.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/bench_files.h"

#include "launch/launch_files.h"
#include "launch/launch_version.h"
#include "platform/diagnostics.h"
#include "platform/json.h"
#include "version/library_place.h"
#include "version/merge.h"

namespace {

using namespace orvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Silent final : public Diagnostics {
public:
    void say(std::string_view) override {}
};

// A document of realistic size when the real ones are not at hand.
Json synthetic(const std::string& id, int libraries) {
    Json document = {{"id", id}, {"mainClass", "net.minecraft.client.main.Main"}, {"assetIndex", {{"id", "17"}}},
                     {"libraries", Json::array()}};
    for (int i = 0; i < libraries; ++i) {
        std::string path = fmt::format("org/example/group{}/lib{}/1.{}/lib{}-1.{}.jar", i % 7, i, i, i, i);
        document["libraries"].push_back({{"name", fmt::format("org.example.group{}:lib{}:1.{}", i % 7, i, i)},
                                         {"downloads", {{"artifact", {{"path", path}}}}}});
    }
    return document;
}

// Everything an installation leaves for `document` in versions/<name>: libraries, natives archives,
// the client file, the natives folder, the asset index and the logging configuration.
void install(const fs::path& game, const std::string& name, const Json& document) {
    bench::write(game / "versions" / name / (name + ".json"), document.dump(2));
    bench::write(game / "versions" / name / (name + ".jar"), "client");
    if (const Json* libraries = array_member(document, "libraries"))
        for (const Json& library : *libraries) {
            if (auto relative = version::library_relative_path(library)) bench::write(game / "libraries" / *relative, "jar");
            const Json* downloads = object_member(library, "downloads");
            const Json* classifiers = downloads ? object_member(*downloads, "classifiers") : nullptr;
            if (classifiers == nullptr) continue;
            for (const auto& [classifier, archive] : classifiers->items())
                bench::write(game / "libraries" / archive.value("path", ""), "zip");
            bench::write(game / "versions" / name / "natives" / "liblwjgl.so", "native");
        }
    const Json* index = object_member(document, "assetIndex");
    bench::write(game / "assets/indexes" / ((index ? index->value("id", "legacy") : std::string("legacy")) + ".json"), "{}");
    if (const Json* logging = object_member(document, "logging"); logging && object_member(*logging, "client"))
        bench::write(game / "assets/log_configs" / (*logging)["client"]["file"].value("id", "client.xml"), "<Configuration/>");
}

std::vector<std::string> generate(const fs::path& game, const fs::path& fixtures) {
    if (fixtures.empty()) {
        for (const auto& [name, count] : std::vector<std::pair<std::string, int>>{
                 {"1.21.1", 85}, {"1.8.9", 40}, {"fabric", 95}, {"forge-1.17.1", 110}, {"forge-1.7.10", 60}})
            install(game, name, synthetic(name, count));
        return {"1.21.1", "1.8.9", "fabric", "forge-1.17.1", "forge-1.7.10"};
    }
    auto real = [&](const char* relative) { return *parse_json(bench::read(fixtures / relative)); };
    Json game_1_21_1 = real("1-game-versions/1.21.1.json");
    Json game_1_8_9 = real("1-game-versions/1.8.9.json");
    Json game_1_17_1 = game_1_21_1;
    game_1_17_1["id"] = "1.17.1";
    Json game_1_7_10 = game_1_8_9;
    game_1_7_10["id"] = "1.7.10";
    install(game, "1.21.1", game_1_21_1);
    install(game, "1.8.9", game_1_8_9);
    install(game, "1.17.1", game_1_17_1);
    install(game, "1.7.10", game_1_7_10);
    install(game, "fabric-loader-0.16.9-1.21.1",
            real("2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json"));
    install(game, "1.17.1-forge-37.0.97", real("2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json"));
    install(game, "1.7.10-Forge10.13.4.1614-1.7.10",
            real("2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json"));
    return {"1.21.1", "1.8.9", "fabric-loader-0.16.9-1.21.1", "1.17.1-forge-37.0.97", "1.7.10-Forge10.13.4.1614-1.7.10"};
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s GAME [FIXTURES] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const fs::path game = argv[1];
    const fs::path fixtures = argc >= 3 ? fs::path(argv[2]) : fs::path();
    const int rounds = argc == 4 ? std::stoi(argv[3]) : 2000;
    const auto versions = generate(game, fixtures);
    std::printf("== %s documents, %d rounds each\n", fixtures.empty() ? "synthetic" : "real", rounds);
    std::printf("%-34s %6s %10s %10s %10s %10s %7s\n", "", "files", "check", "stat", "check", "stat", "ratio");
    std::printf("%-34s %6s %10s %10s %10s %10s %7s\n", "", "", "median us", "median us", "min us", "min us", "");
    Silent log;
    for (const auto& name : versions) {
        auto info = launch::load_launch_version(game, name, log);
        if (!info) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), info.error().message.c_str());
            return 1;
        }
        // The reference: the same paths, ready in a list, each given to stat(2) once.
        std::vector<std::string> paths;
        launch::for_each_needed_file(*info, [&](const std::string& path, launch::FileRole) { paths.push_back(path); });
        std::vector<double> check_us, stat_us;
        std::size_t missing_check = 0, missing_stat = 0;
        // Alternating within each round, so that a change in the machine's load falls on both sides.
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            missing_check = launch::missing_files(*info).size();
            check_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            start = Clock::now();
            std::size_t missing = 0;
            for (const auto& path : paths) {
                struct stat status {};
                if (::stat(path.c_str(), &status) != 0) ++missing;
            }
            missing_stat = missing;
            stat_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        if (missing_check != 0 || missing_stat != 0) {
            std::fprintf(stderr, "%s: %zu files missing for the check, %zu for stat\n", name.c_str(), missing_check, missing_stat);
            return 1;
        }
        const double check = median(check_us), plain = median(stat_us);
        std::printf("%-34s %6zu %10.2f %10.2f %10.2f %10.2f %7.2f\n", name.c_str(), paths.size(), check, plain,
                    *std::min_element(check_us.begin(), check_us.end()), *std::min_element(stat_us.begin(), stat_us.end()),
                    check / plain);
    }
    return 0;
}
