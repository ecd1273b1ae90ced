#pragma once
// The real version documents of the game and of its loaders, installed the way an installation
// leaves them (or the loaders' own installers do, standing on the game's document), launched with a
// `java` that records its command line: the fixture and the readings of a recorded command line.
#include <algorithm>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "launch/game_process.h"
#include "launch/java_choice.h"
#include "launch/java_discovery.h"
#include "launch/launch_version.h"
#include "launch/offline_identity.h"
#include "launch_fixture.h"
#include "platform/process.h"
#include "support/real_fixtures.h"
#include "support/zip_builder.h"
#include "version/library_place.h"
#include "version/merge.h"

namespace orvel::launch::real_documents {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using orvel::testing::REAL_FIXTURES;
using testing::read_file;
using testing::write_file;

const fs::path VANILLA_1_21_1 = REAL_FIXTURES / "1-game-versions/1.21.1.json";
const fs::path VANILLA_1_8_9 = REAL_FIXTURES / "1-game-versions/1.8.9.json";
const fs::path FABRIC = REAL_FIXTURES / "2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json";
const fs::path FORGE_1_17_1 = REAL_FIXTURES / "2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json";
const fs::path FORGE_1_7_10 =
    REAL_FIXTURES / "2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json";

inline Json real(const fs::path& path) { return *parse_json(read_file(path)); }

// The game's 1.17.1 and 1.7.10, which the Forge documents stand on, made from the nearest real ones:
// the same shapes (1.17.1 an arguments document, 1.7.10 a minecraftArguments one whose string is
// 1.8.9's), with their own ids, asset indexes and Java.
inline Json game_1_17_1() {
    Json document = real(VANILLA_1_21_1);
    document["id"] = "1.17.1";
    document["assetIndex"]["id"] = "1.17";
    document["javaVersion"] = {{"component", "java-runtime-alpha"}, {"majorVersion", 16}};
    return document;
}
inline Json game_1_7_10() {
    Json document = real(VANILLA_1_8_9);
    document["id"] = "1.7.10";
    document["assetIndex"]["id"] = "1.7.10";
    document["assets"] = "1.7.10";
    return document;
}
// A loader's document read onto the game's the way our installation writes it: one document, no parent.
inline Json merged_by_us(const Json& parent, const Json& child, const std::string& id) {
    Json document = version::merge_inherited(parent, child);
    document["id"] = id;
    document.erase("inheritsFrom");
    return document;
}

// "group:artifact[:classifier]" of a file in the libraries folder's Maven layout.
inline std::string identity_of(const fs::path& relative) {
    std::vector<std::string> parts;
    for (const auto& part : relative) parts.push_back(part.string());
    if (parts.size() < 4) return relative.string();
    const std::string& file = parts.back();
    const std::string& version = parts[parts.size() - 2];
    const std::string& artifact = parts[parts.size() - 3];
    std::string group;
    for (std::size_t i = 0; i + 3 < parts.size(); ++i) group += (i ? "." : "") + parts[i];
    std::string stem = fs::path(file).stem().string();
    std::string classifier = stem.size() > artifact.size() + version.size() + 1 ? stem.substr(artifact.size() + version.size() + 2) : "";
    return group + ":" + artifact + (classifier.empty() ? "" : ":" + classifier);
}

inline Strings split(const std::string& text, char separator) {
    Strings out;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);) out.push_back(piece);
    return out;
}

// The value after `option` in `args`; empty when it is not there.
inline std::string after(const Strings& args, const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
}
inline std::size_t count(const Strings& args, const std::string& value) {
    return static_cast<std::size_t>(std::count(args.begin(), args.end(), value));
}
inline bool has_prefix(const Strings& args, const std::string& prefix) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.starts_with(prefix); });
}

// A recorded command line cut where the game's main class stands.
struct CommandLine {
    Strings jvm;
    std::string main_class;
    Strings game;
};

class RealDocuments : public testing::LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        java = home.path() / "jdk" / "bin" / "java";
        record = home.path() / "argv.bin";
        testing::make_recording_java(java, record);
    }

    fs::path g(const std::string& relative = "") const { return game_dir() / relative; }

    // What an installation leaves for `document` under versions/<name>: the document, every library
    // and natives archive it names (for every system: the launch must choose), the client file, an
    // unpacked natives folder for a legacy document, the asset index and the logging configuration.
    void install(const std::string& name, const Json& document, bool client = true, const Json& index_flags = Json::object()) {
        write_version(name, document);
        if (client) write_file(version_dir(name) / (name + ".jar"), "client of " + name);
        if (const Json* libraries = array_member(document, "libraries")) {
            for (const Json& library : *libraries) {
                if (auto relative = version::library_relative_path(library)) add_library(*relative);
                const Json* downloads = object_member(library, "downloads");
                const Json* classifiers = downloads ? object_member(*downloads, "classifiers") : nullptr;
                if (classifiers == nullptr) continue;
                for (const auto& [classifier, archive] : classifiers->items()) {
                    testing::ZipBuilder zip;
                    zip.add("liblwjgl.so", "native code").add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
                    zip.write(g("libraries") / archive.value("path", ""));
                }
                write_file(version_dir(name) / "natives/liblwjgl.so", "native code");
            }
        }
        if (const Json* index = object_member(document, "assetIndex")) {
            Json text = index_flags;
            text["objects"] = Json::object();
            write_file(g("assets/indexes") / (index->value("id", "legacy") + ".json"), text.dump());
        }
        if (const Json* logging = object_member(document, "logging"); logging && object_member(*logging, "client"))
            write_file(g("assets/log_configs") / (*logging)["client"]["file"]["id"].get<std::string>(), "<Configuration/>");
    }

    CommandLine launch(const std::string& name, const std::string& main_class) {
        auto answer = call("launch_game", {{"version", name}, {"username", "Steve"}, {"javaPath", java.string()}});
        EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
        EXPECT_TRUE(events.wait_until(
            [](const auto& e) {
                for (const auto& one : e)
                    if (one.name == "launch-status" && one.payload.value("stage", "") == "游戏已退出") return true;
                return false;
            },
            std::chrono::seconds(30)));
        events.clear();
        return recorded_line(main_class);
    }

    // The recorded command line cut at `main_class`.
    CommandLine recorded_line(const std::string& main_class) const {
        Strings argv = testing::read_recorded_argv(record);
        CommandLine line;
        auto main = std::find(argv.begin(), argv.end(), main_class);
        EXPECT_NE(main, argv.end()) << main_class;
        if (main == argv.end()) return line;
        line.jvm.assign(argv.begin() + 1, main);
        line.main_class = *main;
        line.game.assign(main + 1, argv.end());
        return line;
    }

    // launch_game itself with these settings and this discovery, waiting for the game's end when it
    // started; the stages it sent stay in `events`.
    Result<void> launch_with(const std::string& name, const AppConfig& config, std::function<Strings()> find_java,
                             Diagnostics& log) {
        std::filesystem::remove(record);
        events.clear();
        LaunchEnvironment env{.game_dir = game_dir(),
                              .config = config,
                              .events = events,
                              .timings = timings.launch,
                              .log = log,
                              .game = game,
                              .find_java = std::move(find_java),
                              .has_window = [](int) { return false; }};
        auto started = launch_game({.version = name, .username = "Steve"}, env);
        if (started) {
            EXPECT_TRUE(events.wait_until(
                [](const auto& e) {
                    return std::any_of(e.begin(), e.end(), [](const auto& one) { return one.payload.value("stage", "") == "游戏已退出"; });
                },
                std::chrono::seconds(30)));
        }
        return started;
    }

    // The rules every version's command line keeps: no placeholder left, one class path whose
    // entries are all there and name each library once, the client file on it unless the module-path
    // bootstrap runs, the natives folder named, the log4j lookups off and the game's logging
    // configuration where its documents have one.
    void expect_the_game_rules(const CommandLine& line, const std::string& client_jar, bool client_on_class_path,
                               const std::optional<std::string>& logging_file) {
        for (const auto& arg : line.jvm) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
        for (const auto& arg : line.game) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
        ASSERT_EQ(count(line.jvm, "-cp"), 1u);
        const Strings class_path = split(after(line.jvm, "-cp"), ':');
        std::map<std::string, std::string> identities;
        const fs::path libraries = g("libraries");
        for (const auto& entry : class_path) {
            EXPECT_TRUE(fs::exists(entry)) << entry;
            if (entry.rfind(libraries.string(), 0) != 0) continue;
            auto identity = identity_of(fs::path(entry).lexically_relative(libraries));
            EXPECT_TRUE(identities.emplace(identity, entry).second) << identity << ": " << identities[identity] << " and " << entry;
            EXPECT_EQ(entry.find("natives-windows"), std::string::npos) << entry;
            EXPECT_EQ(entry.find("natives-macos"), std::string::npos) << entry;
        }
        EXPECT_EQ(count(class_path, client_jar), client_on_class_path ? 1u : 0u) << client_jar;
        const auto library_paths = std::count_if(line.jvm.begin(), line.jvm.end(),
                                                 [](const std::string& a) { return a.starts_with("-Djava.library.path="); });
        EXPECT_EQ(library_paths, 1);
        EXPECT_EQ(count(line.jvm, "-Dlog4j2.formatMsgNoLookups=true"), 1u);
        EXPECT_EQ(count(line.jvm, "-Dminecraft.launcher.brand=Orvel"), 1u);
        EXPECT_EQ(count(line.jvm, "-Dminecraft.launcher.version=0.1.0"), 1u);
        if (logging_file) {
            EXPECT_EQ(count(line.jvm, "-Dlog4j.configurationFile=" + g("assets/log_configs/" + *logging_file).string()), 1u);
        } else {
            EXPECT_FALSE(has_prefix(line.jvm, "-Dlog4j.configurationFile="));
        }
    }

    // The identity options of the game's Main, as the game reads them.
    void expect_identity(const Strings& game, const std::string& version, const std::string& version_folder) {
        const std::string uuid = offline_uuid("Steve");
        EXPECT_EQ(after(game, "--username"), "Steve");
        EXPECT_EQ(after(game, "--version"), version);
        EXPECT_EQ(after(game, "--gameDir"), version_dir(version_folder).string());
        EXPECT_EQ(after(game, "--uuid"), uuid);
        EXPECT_EQ(after(game, "--accessToken"), uuid);
        EXPECT_EQ(count(game, "--accessToken"), 1u);
    }

    // The arguments read by jopt-simple and Gson as the game (and, for legacy Forge, launchwrapper)
    // reads them: "name=value" lines, or the reader's failure.
    std::map<std::string, std::string> read_as_the_game(const std::string& mode, const Strings& game) {
        std::map<std::string, std::string> read;
#ifndef ORVEL_ARGS_CHECK_CLASSPATH
        ADD_FAILURE() << "the game-arguments reader was not built (no JDK, Gson or jopt-simple at build time)";
#else
        Strings argv{"java", "-cp", ORVEL_ARGS_CHECK_CLASSPATH, "orvel.check.GameArguments", mode};
        argv.insert(argv.end(), game.begin(), game.end());
        auto ran = process::run(argv, std::chrono::seconds(60));
        EXPECT_TRUE(ran && ran->exit_code == 0) << (ran ? ran->output : ran.error().message);
        if (!ran) return read;
        for (const auto& line : split(ran->output, '\n'))
            if (auto at = line.find('='); at != std::string::npos) read[line.substr(0, at)] = line.substr(at + 1);
#endif
        return read;
    }

    fs::path java, record;
};

}  // namespace orvel::launch::real_documents
