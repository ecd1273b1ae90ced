// Times `get_local_versions` through the command table over a game folder of 200 installed versions.
//   orvel_local_versions_bench generate GAME [FIXTURES]  writes the 200 versions into GAME/versions,
//                                                        from the real documents in FIXTURES when given
//   orvel_local_versions_bench list GAME RUNS            median ms of the command and its reply text
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/bench_files.h"

#include "download/download_log.h"
#include "install/commands.h"
#include "core/app_state.h"
#include "core/command_table.h"
#include "platform/credentials.h"
#include "platform/endpoints.h"
#include "platform/opener.h"
#include "platform/timings.h"

namespace {

using namespace orvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A document of the given shape when the real ones are not at hand: `libraries` entries of the size
// real ones have, so the parse dominates as it does in a real game folder.
std::string synthetic_document(const std::string& id, const std::string& parent, const std::string& library_group,
                               int libraries) {
    Json doc = Json::object();
    doc["id"] = id;
    if (!parent.empty()) doc["inheritsFrom"] = parent;
    doc["mainClass"] = "net.minecraft.client.main.Main";
    doc["type"] = "release";
    Json list = Json::array();
    for (int i = 0; i < libraries; ++i) {
        std::string path = fmt::format("{}/lib{}/1.{}/lib{}-1.{}.jar", library_group, i, i, i, i);
        list.push_back({{"name", fmt::format("{}:lib{}:1.{}", library_group, i, i)},
                        {"downloads",
                         {{"artifact",
                           {{"path", path},
                            {"sha1", std::string(40, 'a' + static_cast<char>(i % 6))},
                            {"size", 100000 + i},
                            {"url", "https://libraries.example/" + path}}}}},
                        {"rules", Json::array({{{"action", "allow"}, {"os", {{"name", "linux"}}}}})}});
    }
    doc["libraries"] = list;
    return doc.dump(2);
}

struct Shape {
    const char* prefix;
    int count;
    const char* fixture;  // relative to the fixtures folder
    std::string parent, group;
    int libraries;
};

int generate(const fs::path& game, const fs::path& fixtures) {
    // A folder a player might have: plain versions, Fabric and Forge versions standing on them.
    const std::vector<Shape> shapes = {
        {"1.21.1", 60, "1-game-versions/1.21.1.json", "", "com.mojang", 90},
        {"1.8.9", 40, "1-game-versions/1.8.9.json", "", "com.mojang", 40},
        {"fabric-loader-0.16.9-1.21.1", 50, "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json",
         "1.21.1", "net.fabricmc", 8},
        {"1.17.1-forge-37.0.97", 30, "2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json", "1.17.1",
         "net.minecraftforge", 30},
        {"1.7.10-Forge10.13.4.1614-1.7.10", 20,
         "2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json", "1.7.10",
         "net.minecraftforge", 12},
    };
    bool real = !fixtures.empty();
    for (const auto& shape : shapes) {
        std::string text = real ? bench::read(fixtures / shape.fixture) : "";
        if (real && text.empty()) {
            std::fprintf(stderr, "cannot read %s\n", (fixtures / shape.fixture).c_str());
            return 1;
        }
        for (int i = 0; i < shape.count; ++i) {
            std::string name = i == 0 ? shape.prefix : fmt::format("{}-{}", shape.prefix, i);
            std::string body = real ? text : synthetic_document(name, shape.parent, shape.group, shape.libraries);
            bench::write(game / "versions" / name / (name + ".json"), body);
        }
    }
    std::printf("%s\n", real ? "real documents" : "synthetic documents");
    return 0;
}

class NoOpener final : public Opener {
public:
    Result<void> open(const std::string&) override { return {}; }
};

int list(const fs::path& game, int runs) {
    CommandTable table;
    download::DownloadLog log(standard_error());
    install::register_install_commands(table, log, launch::system_java_places(app_folders::process_env()));
    AppConfig config = AppConfig::fresh();
    config.game_dir = game.string();
    AppState app{game / "orvel_config.json", game, config, memory_credential_store()};
    struct Silent final : Emitter {
        void emit(const std::string&, const Json&) override {}
    } events;
    NoOpener opener;
    Endpoints endpoints;
    const Timings timings = production_timings();
    CommandContext context{app, events, opener, endpoints, timings};

    std::vector<double> samples;
    std::size_t listed = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        auto answer = dispatch(table, "get_local_versions", Json::object(), context);
        // What the bridge hands the page is the reply's text.
        std::string reply = answer ? answer->dump() : "";
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!answer) {
            std::fprintf(stderr, "get_local_versions failed: %s\n", answer.error().message.c_str());
            return 1;
        }
        listed = answer->size();
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%.3f %zu\n", samples[samples.size() / 2], listed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && (argc == 3 || argc == 4)) return generate(argv[2], argc == 4 ? argv[3] : "");
    if (mode == "list" && argc == 4) return list(argv[2], std::stoi(argv[3]));
    std::fprintf(stderr, "usage: %s generate GAME [FIXTURES] | list GAME RUNS\n", argv[0]);
    return 2;
}
