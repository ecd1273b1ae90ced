#pragma once
// The mod-loader services on top of the fake game services: the Fabric metadata service (official,
// and its copy on the first mirror base under /fabric-meta) with loader profiles and loader lists,
// loader jars and libraries on the Fabric repository with their `.sha1` files, Forge and NeoForge
// repositories with `maven-metadata.xml`, installer archives (built by the loader tests) with their
// `.sha1` files, and Modrinth's version list of the Fabric API mod.
//
//   FakeGameServices game;
//   FakeLoaderServices loaders(game);
//   auto fabric = loaders.publish_fabric(FabricProfileSpec::typical("1.20.1", "0.16.14"));
//   auto url = loaders.publish_forge_installer("1.20.1-47.2.0", archive_bytes);
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_game_services.h"

namespace orvel::testing {

using OrderedJson = nlohmann::ordered_json;

struct FabricLibrary {
    std::string name;         // group:artifact:version
    std::string content;
    // The entry's `url`; empty = none (the Fabric repository is used). PUBLIC_FABRIC_MAVEN, as the
    // real service names it, is served where the endpoints put the Fabric repository.
    std::string repository;
    bool publish_sha1 = true; // the repository publishes "<file>.sha1"
};

inline constexpr const char* PUBLIC_FABRIC_MAVEN = "https://maven.fabricmc.net/";

struct FabricProfileSpec {
    std::string game_version;
    std::string loader_version;
    std::string loader_jar;  // content of the loader jar
    // Content of the intermediary mappings' jar, which the answer names in its top-level
    // `intermediary` (never among launcherMeta's libraries); empty: the answer has no `intermediary`.
    std::string intermediary_jar;
    std::vector<FabricLibrary> client;
    std::vector<FabricLibrary> common;
    bool libraries_as_list = false;  // the older form: one list (client then common)
    OrderedJson main_class;          // launcherMeta.mainClass as given
    OrderedJson arguments;           // launcherMeta.arguments; null = none
    // The launch profile's `arguments` (.../profile/json), as the service gives them for every
    // version; null: no launch profile is served.
    OrderedJson launch_arguments = OrderedJson{{"game", OrderedJson::array()},
                                               {"jvm", OrderedJson::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}};

    static FabricProfileSpec typical(std::string game_version, std::string loader_version);
};

struct PublishedFabric {
    std::string profile_url;         // on the Fabric metadata service
    std::string mirror_profile_url;  // on the first mirror base
    OrderedJson profile;
    std::string launch_profile_url;  // .../profile/json on the Fabric metadata service (and the mirror)
    std::string loader_coordinate;
    std::string intermediary_coordinate;       // empty when the answer names none
    std::map<std::string, std::string> files;  // relative to the game folder -> content
};

// What Quilt's metadata service answers for one (game, loader) pair, and the files behind it.
struct PublishedQuilt {
    std::string profile_url;
    OrderedJson profile;
    std::map<std::string, std::string> files;  // relative to the game folder -> content
};

class FakeLoaderServices {
public:
    explicit FakeLoaderServices(FakeGameServices& game);

    // The game services' addresses with the Modrinth API on the official fake server.
    InstallEndpoints endpoints() const;

    // What the service answers at /v2/versions/loader/<game>/<loader>, in its own shape: `loader`,
    // `intermediary` and `launcherMeta` (libraries `client`, `common`, `server`, `development`).
    PublishedFabric publish_fabric(const FabricProfileSpec& spec);
    // The loader list for a game version, on the metadata service and both mirror bases.
    void publish_fabric_versions(const std::string& game_version, const OrderedJson& answer);
    // maven-metadata.xml listing `versions` (and a <latest> line), on the official repository and on
    // both mirror bases under /maven.
    void publish_forge_metadata(const std::vector<std::string>& versions);
    void publish_neoforge_metadata(const std::vector<std::string>& versions);

    // Quilt's launch profile (/v3/versions/loader/<game>/<loader>/profile/json) in the service's own
    // form: the libraries name the public Quilt and Fabric repositories, whose files are served where
    // the endpoints put those repositories, each with its `.sha1`.
    PublishedQuilt publish_quilt(const std::string& game_version, const std::string& loader_version);
    // Quilt's loader list for a game version (/v3/versions/loader/<game>), newest first.
    void publish_quilt_versions(const std::string& game_version, const std::vector<std::string>& loader_versions);
    // An installer archive's bytes with its `.sha1` at the repository's address for the loader
    // version; returns that address.
    std::string publish_forge_installer(const std::string& loader_version, const std::string& archive);
    std::string publish_neoforge_installer(const std::string& repository, const std::string& loader_version,
                                           const std::string& archive);
    // A NeoForge build for 1.20.1 ("1.20.1-47.1.106"), published under net.neoforged:forge in the
    // releases repository.
    std::string publish_legacy_neoforge_installer(const std::string& loader_version, const std::string& archive);

    // Modrinth's answer for the Fabric API versions of a game version (any query is answered).
    void publish_fabric_api(const OrderedJson& versions);
    // A file on the Modrinth download host; returns its url.
    std::string publish_mod_file(const std::string& name, const std::string& content);

    // The route serving exactly this full url (these services' own, else the game services').
    RouteHandle& route(const std::string& url);

    static std::string sha1(const std::string& bytes);
    static std::string maven_metadata(const std::string& group_path, const std::vector<std::string>& versions);

private:
    FakeGameServices& game_;
    std::map<std::string, RouteHandle> routes_;
    void serve(const std::string& url, const std::string& body);
    std::string publish_installer(const std::string& url, const std::string& archive);
};

}  // namespace orvel::testing
