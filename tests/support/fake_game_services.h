#pragma once
// The game's download services on loopback, for installation tests: an "official" server holding
// every official origin under its own path prefix (manifest, metadata, data, libraries, assets,
// client downloads, the Fabric, Forge and NeoForge repositories) and a "mirror" server holding the
// three mirror bases of the community mirror service (/m1, /m2, /m3/maven). Files are published on the
// official origin and, by the mirror service's own layout, on each mirror, so tests can break any
// one source and watch the fallback.
//
//   FakeGameServices game;
//   auto v = game.add_version(VersionSpec::typical("1.20.1"));
//   game.route(game.mirror_url(1, v.document_path)).fail_with(503);
//   Endpoints e{game.endpoints()};
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/endpoints.h"
#include "support/fake_http_server.h"

namespace orvel::testing {

enum class Origin { manifest, metadata, data, launcher, libraries, assets, client, fabric_maven, forge_maven, forge_files, neoforge };

struct FakeLibrary {
    std::string name;              // Maven coordinate
    std::string content;
    bool with_artifact = true;     // downloads.artifact with path/url/sha1
    bool with_sha1 = true;         // artifact carries a sha1 / the repository publishes a .sha1
    bool publish_sha1_file = true; // coordinate-only: the repository has "<file>.sha1"
    Origin origin = Origin::libraries;
};

struct FakeNatives {
    std::string name;           // coordinate of the classifier entry
    std::string classifier;     // e.g. natives-linux
    std::string zip;            // archive bytes
};

struct VersionSpec {
    std::string id;
    std::string client;                          // client jar bytes
    std::vector<FakeLibrary> libraries;
    std::vector<FakeNatives> natives;
    std::map<std::string, std::string> assets;   // asset name -> content
    std::string asset_index_id;
    std::string type = "release";

    // A small version of realistic shape: a few libraries with and without hashes, a coordinate-only
    // library, a natives archive for this platform (and one for another), a dozen assets.
    static VersionSpec typical(std::string id);
};

// What the fakes serve for one version, with the official addresses.
struct PublishedVersion {
    std::string id;
    std::string document_url;
    std::string document_text;  // as served
    std::string client_url;
    std::string asset_index_url;
    std::string asset_index_text;
    // Files the installation must leave in the game folder: relative path -> content.
    std::map<std::string, std::string> files;
};

// The path (and query) of a full url.
std::string url_path(const std::string& url);
// The repository path of a Maven coordinate group:artifact:version[:classifier].
std::string maven_file_path(const std::string& coordinate);

class FakeGameServices {
public:
    FakeGameServices();

    FakeHttpServer official;
    FakeHttpServer mirrors;

    InstallEndpoints endpoints() const;
    std::string origin(Origin which) const;                    // official base text of that origin
    std::string mirror_base(int number) const;                 // 1, 2 (installation) or 3 (repositories)
    // The address a mirror base serves for an official url (the service's own layout).
    std::string mirror_url(int number, const std::string& official_url) const;

    // Publishes `body` at the official url and at its place on the first two mirror bases (and the
    // repository mirror). Returns the official url.
    std::string publish(const std::string& official_url, const std::string& body);
    // The route serving exactly this full url (official or mirror).
    RouteHandle& route(const std::string& url);
    // Every route of one source (an official origin or a mirror base) answers `status`.
    void fail_source(const std::string& base, int status);

    PublishedVersion add_version(const VersionSpec& spec);
    // The manifest lists every version added so far; published at the official origin and mirrors.
    void publish_manifest();

private:
    std::map<std::string, RouteHandle> routes_;
    nlohmann::ordered_json manifest_entries_ = nlohmann::ordered_json::array();
    void serve_url(const std::string& url, const std::string& body);
};

}  // namespace orvel::testing
