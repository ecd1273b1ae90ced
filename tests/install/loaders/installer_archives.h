#pragma once
// Stand-in Forge and NeoForge installer archives in the shapes the real ones have, built at test time
// from small parts, with the libraries they name published on the fake repositories:
// - a NeoForge build (install_profile.json with `"spec": 1`, processors and all three kinds of `data`);
// - a Forge 1.17.1 build (`"spec": 0`, a chain of processors whose outputs are checked by SHA-1), whose
//   version document is the real one of shared/fixtures/real with our bytes' hashes;
// - a Forge 1.12.2 build of the newer format without processors;
// - a Forge 1.7.10 build of the legacy format (`install` and `versionInfo`), its versionInfo the real
//   document of shared/fixtures/real.
// Every archive's Main-Class is the stand-in installer, which refuses `--installClient` as the real
// builds do, and every processor is the stand-in processor jar (ConsoleTool.java), published under
// the coordinates the real tools have.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/json.h"
#include "support/fake_game_services.h"

namespace orvel::testing {

// Whether the build made the stand-ins' Java (a JDK was found).
bool loader_java_built();

// Where a document says a library lives.
enum class Repo {
    forge,         // https://maven.minecraftforge.net/
    forge_legacy,  // http://files.minecraftforge.net/maven/, as the old documents name the Forge Maven
    neoforge,      // https://maven.neoforged.net/releases/
    mojang,        // https://libraries.minecraft.net/
    archive,       // no address: the archive carries it under maven/
    made,          // no address: a processor makes it
};

// What an installation leaves, for the test to compare.
struct StandIn {
    std::string archive;                      // the installer's bytes
    Json loader_document;                     // the loader's version document (or the legacy versionInfo)
    std::string main_class;
    std::map<std::string, std::string> files;  // path below the game folder -> content after the install
    // The processors expected to run, in order, each with its arguments as the installer fills them.
    std::vector<std::vector<std::string>> runs;
};

// Where the installation goes, for the expected processor arguments.
struct Target {
    std::filesystem::path game_dir;
    std::filesystem::path version_dir;
    std::string version_name;
    std::string client_jar;  // the game's client file's content
};

class StandInInstallers {
public:
    explicit StandInInstallers(FakeGameServices& game) : game_(game) {}

    // A library at its repository's public address, served where the fakes keep that repository (with
    // its `.sha1`); the document entry in the installers' own shape (downloads.artifact: sha1, size,
    // url, path). Repo::archive and Repo::made publish nothing and give the entry an empty url.
    Json library(const std::string& coordinate, const std::string& content, Repo repo);
    // The address a document gives for the repository, and where the fakes serve it.
    static std::string public_base(Repo repo);
    std::string served(const std::string& public_url) const;

    StandIn neoforge(const Target& target, const std::string& game_version, const std::string& version);
    StandIn forge_1_17_1(const Target& target, const std::filesystem::path& real_document);
    StandIn forge_1_12_2(const Target& target);
    StandIn forge_1_7_10(const Target& target, const std::filesystem::path& real_version_info);

    // The archive with `entry` replaced by `content` (or added).
    static std::string with_entry(const std::string& archive, const std::string& entry, const std::string& content);
    // The archive without `entry`.
    static std::string without_entry(const std::string& archive, const std::string& entry);

private:
    FakeGameServices& game_;
    std::map<std::string, std::string> archive_maven_;  // maven/<path> -> content, for the next archive
    std::string build_archive(const Json& profile, const std::vector<std::pair<std::string, std::string>>& entries);
};

// The installers' libraries folder path of a coordinate (its extension honoured).
std::string maven_path(const std::string& coordinate);

}  // namespace orvel::testing
