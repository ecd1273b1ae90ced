/*
 * Builds the answers that Fabric, Quilt, Forge, NeoForge and Modrinth clients expect and registers
 * them on the loopback servers of a FakeGameServices. Library jars and installers go out through
 * game_.publish, while profiles, version lists, metadata and mod files go through serve(), which
 * keeps a RouteHandle for each URL. A test publishes first, then calls route() with the same URL
 * to add faults to that answer. The publish functions for Fabric and Quilt also return what they
 * served, so a test can compare installed files and profiles with it.
 */
#include "support/fake_loader_services.h"

#include <stdexcept>

#include "platform/digest.h"

namespace orvel::testing {

std::string FakeLoaderServices::sha1(const std::string& bytes) { return digest::sha1_hex(bytes); }

// Lines end in CRLF and each version has a space on both sides, so a reader that doesn't trim gets
// " 1.0 " instead of "1.0".
std::string FakeLoaderServices::maven_metadata(const std::string& group_path, const std::vector<std::string>& versions) {
    // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole string becomes the
    // artifact.
    std::string artifact = group_path.substr(group_path.rfind('/') + 1);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<metadata>\r\n  <groupId>" + group_path +
                      "</groupId>\r\n  <artifactId>" + artifact + "</artifactId>\r\n  <versioning>\r\n";
    // Latest and release are simply the last element; nothing is sorted, so the caller's order
    // decides. An empty list leaves out both tags but keeps an empty versions element.
    if (!versions.empty()) out += "    <latest>" + versions.back() + "</latest>\r\n    <release>" + versions.back() + "</release>\r\n";
    out += "    <versions>\r\n";
    for (const auto& v : versions) out += "      <version> " + v + " </version>\r\n";
    out += "    </versions>\r\n  </versioning>\r\n</metadata>\r\n";
    return out;
}

FabricProfileSpec FabricProfileSpec::typical(std::string game_version, std::string loader_version) {
    FabricProfileSpec spec;
    spec.game_version = game_version;
    spec.loader_version = loader_version;
    // The version is appended so that two loader versions give different bytes and hashes:
    // "0.16.9" makes a jar of 4096 + 6 = 4102 bytes.
    spec.loader_jar = std::string(4096, 'F') + loader_version;
    spec.intermediary_jar = "intermediary mappings of " + game_version;
    // The empty repository makes publish_fabric leave "url" out of this entry and serve the jar
    // from the Fabric maven origin.
    spec.client = {{"net.fabricmc:client-only:1.0", std::string(2048, 'c'), "", true}};
    spec.common = {
        {"net.fabricmc:sponge-mixin:0.15.3+mixin.0.8.7", std::string(3000, 'm'), PUBLIC_FABRIC_MAVEN, true},
        {"org.ow2.asm:asm:9.7.1", std::string(2500, 'a'), PUBLIC_FABRIC_MAVEN, true},
    };
    spec.main_class = {{"client", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                       {"server", "net.fabricmc.loader.impl.launch.knot.KnotServer"}};
    // Null, unlike an empty object, makes publish_fabric omit the "arguments" key altogether.
    spec.arguments = nullptr;
    return spec;
}

FakeLoaderServices::FakeLoaderServices(FakeGameServices& game) : game_(game) {}

InstallEndpoints FakeLoaderServices::endpoints() const {
    InstallEndpoints e = game_.endpoints();
    // publish_fabric_api registers its route below this same "/modrinth" prefix, so the two must
    // change together.
    e.modrinth_api = game_.official.base_url() + "/modrinth";
    return e;
}

// Picks the server by URL prefix: whatever doesn't start with the official base URL lands on the
// mirror server.
void FakeLoaderServices::serve(const std::string& url, const std::string& body) {
    FakeHttpServer& server = url.rfind(game_.official.base_url(), 0) == 0 ? game_.official : game_.mirrors;
    // Serving a path again creates a new route, so the stored handle must be replaced too; the old
    // one would go on changing a route that no longer answers.
    routes_.insert_or_assign(url, server.serve(url_path(url), body));
}

// URLs that went through game_.publish, such as jars and their .sha1 files, aren't in routes_ and
// are looked up in game_ instead.
RouteHandle& FakeLoaderServices::route(const std::string& url) {
    auto it = routes_.find(url);
    return it != routes_.end() ? it->second : game_.route(url);
}

PublishedFabric FakeLoaderServices::publish_fabric(const FabricProfileSpec& spec) {
    PublishedFabric out;
    const std::string maven = game_.origin(Origin::fabric_maven);
    out.loader_coordinate = "net.fabricmc:fabric-loader:" + spec.loader_version;
    // Publishes one artifact and records it in out.files, the expected content by path under
    // "libraries/". A coordinate put twice keeps the later content.
    auto put = [&](const std::string& coordinate, const std::string& content, const std::string& repository,
                   bool with_sha1) {
        std::string path = maven_file_path(coordinate);
        // The public Fabric address is replaced by the local origin only for serving; the profile
        // still names the public one, so the client under test has to redirect it. Any other
        // repository is used as given. Trailing slashes are dropped next, because the join below
        // adds its own.
        std::string base = repository.empty() || repository == PUBLIC_FABRIC_MAVEN ? maven : repository;
        while (!base.empty() && base.back() == '/') base.pop_back();
        game_.publish(base + "/" + path, content);
        if (with_sha1) game_.publish(base + "/" + path + ".sha1", sha1(content));
        out.files["libraries/" + path] = content;
    };
    put(out.loader_coordinate, spec.loader_jar, "", true);
    // With no intermediary jar the coordinate stays empty, and that later keeps the "intermediary"
    // section out of the profile.
    if (!spec.intermediary_jar.empty()) {
        out.intermediary_coordinate = "net.fabricmc:intermediary:" + spec.game_version;
        put(out.intermediary_coordinate, spec.intermediary_jar, "", true);
    }

    // Does two jobs in one pass: publishes each library and returns the JSON list describing it.
    // Call it once per list, even where the JSON layout differs.
    auto entries = [&](const std::vector<FabricLibrary>& list) {
        OrderedJson array = OrderedJson::array();
        for (const auto& lib : list) {
            put(lib.name, lib.content, lib.repository, lib.publish_sha1);
            OrderedJson entry = {{"name", lib.name}};
            // A missing "url" key, not an empty string, is how an entry without a repository
            // appears in the profile.
            if (!lib.repository.empty()) entry["url"] = lib.repository;
            array.push_back(entry);
        }
        return array;
    };
    OrderedJson meta = {{"version", 2}, {"min_java_version", 8}};
    OrderedJson client = entries(spec.client), common = entries(spec.common);
    if (spec.libraries_as_list) {
        // The flat form holds client entries before common ones and has no server or development
        // part; the typical spec gives 1 + 2 = 3 entries.
        OrderedJson all = client;
        for (const auto& e : common) all.push_back(e);
        meta["libraries"] = all;
    } else {
        // The server's and the development environment's lists are never fetched for a client.
        meta["libraries"] = {{"client", client},
                             {"common", common},
                             {"server", OrderedJson::array({{{"name", "net.fabricmc:server-only:1.0"}, {"url", PUBLIC_FABRIC_MAVEN}}})},
                             {"development", OrderedJson::array({{{"name", "io.github.llamalad7:mixinextras-fabric:0.4.1"},
                                                                  {"url", PUBLIC_FABRIC_MAVEN}}})}};
    }
    if (!spec.main_class.is_null()) meta["mainClass"] = spec.main_class;
    if (!spec.arguments.is_null()) meta["arguments"] = spec.arguments;
    out.profile = {{"loader",
                    {{"separator", "."}, {"build", 1}, {"maven", out.loader_coordinate}, {"version", spec.loader_version}, {"stable", true}}}};
    if (!out.intermediary_coordinate.empty())
        out.profile["intermediary"] = {{"maven", out.intermediary_coordinate}, {"version", spec.game_version}, {"stable", true}};
    // meta is copied here, so everything in it has to be set before this point.
    out.profile["launcherMeta"] = meta;
    const std::string path = "/v2/versions/loader/" + spec.game_version + "/" + spec.loader_version;
    out.profile_url = game_.endpoints().fabric_meta + path;
    out.mirror_profile_url = game_.mirror_base(1) + "/fabric-meta" + path;
    // dump() fixes the served text now; changing out.profile afterwards doesn't alter the answer.
    // The official address and mirror 1 get identical text, and mirror 2 gets none here.
    serve(out.profile_url, out.profile.dump());
    serve(out.mirror_profile_url, out.profile.dump());
    // The launch profile the service builds from the same answer: a version document standing on the
    // game's, with the loader's main class and its arguments.
    if (!spec.launch_arguments.is_null()) {
        // The main class is fixed here and doesn't follow spec.main_class, and the library list is
        // empty. When launch_arguments is null this document isn't served and launch_profile_url
        // isn't set.
        OrderedJson launch = {{"id", "fabric-loader-" + spec.loader_version + "-" + spec.game_version},
                              {"inheritsFrom", spec.game_version},
                              {"type", "release"},
                              {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                              {"arguments", spec.launch_arguments},
                              {"libraries", OrderedJson::array()}};
        out.launch_profile_url = out.profile_url + "/profile/json";
        serve(out.launch_profile_url, launch.dump());
        serve(out.mirror_profile_url + "/profile/json", launch.dump());
    }
    return out;
}

PublishedQuilt FakeLoaderServices::publish_quilt(const std::string& game_version, const std::string& loader_version) {
    PublishedQuilt out;
    const InstallEndpoints e = game_.endpoints();
    const std::string quilt_public = "https://maven.quiltmc.org/repository/release/";
    const std::string fabric_public = "https://maven.fabricmc.net/";
    OrderedJson libraries = OrderedJson::array();
    // Takes two bases: public_base is written into the profile, served_base is where the jar and
    // its .sha1 really are. served_base needs no trailing '/', since one is added.
    auto put = [&](const std::string& coordinate, const std::string& public_base, const std::string& served_base) {
        const std::string path = maven_file_path(coordinate);
        const std::string content = "jar of " + coordinate;
        game_.publish(served_base + "/" + path, content);
        game_.publish(served_base + "/" + path + ".sha1", sha1(content));
        out.files["libraries/" + path] = content;
        // Each put appends to libraries, so all of them must run before out.profile copies the
        // list; their order is the order in the profile.
        libraries.push_back({{"name", coordinate}, {"url", public_base}});
    };
    put("org.quiltmc:hashed:" + game_version, quilt_public, e.quilt_maven);
    put("net.fabricmc:intermediary:" + game_version, fabric_public, e.fabric_maven);
    put("org.quiltmc:quilt-loader:" + loader_version, quilt_public, e.quilt_maven);
    put("net.fabricmc:sponge-mixin:0.12.5+mixin.0.8.5", fabric_public, e.fabric_maven);
    put("org.ow2.asm:asm:9.6", fabric_public, e.fabric_maven);
    put("org.quiltmc:quilt-json5:1.0.4+final", quilt_public, e.quilt_maven);
    // The service's answer as it is shaped: a version document that inherits from the game.
    out.profile = {{"id", "quilt-loader-" + loader_version + "-" + game_version},
                   {"inheritsFrom", game_version},
                   {"type", "release"},
                   {"arguments", {{"game", OrderedJson::array()}}},
                   {"libraries", libraries},
                   {"releaseTime", "2024-05-26T20:41:05+00:00"},
                   {"time", "2024-05-26T20:41:05+00:00"},
                   {"mainClass", "org.quiltmc.loader.impl.launch.knot.KnotClient"}};
    out.profile_url = e.quilt_meta + "/v3/versions/loader/" + game_version + "/" + loader_version + "/profile/json";
    serve(out.profile_url, out.profile.dump());
    return out;
}

// Entries keep the order of loader_versions; an empty list is served as "[]".
void FakeLoaderServices::publish_quilt_versions(const std::string& game_version, const std::vector<std::string>& loader_versions) {
    OrderedJson answer = OrderedJson::array();
    for (const auto& v : loader_versions)
        answer.push_back({{"loader", {{"separator", "."}, {"build", 0}, {"maven", "org.quiltmc:quilt-loader:" + v}, {"version", v}}},
                          {"hashed", {{"maven", "org.quiltmc:hashed:" + game_version}, {"version", game_version}}},
                          {"intermediary", {{"maven", "net.fabricmc:intermediary:" + game_version}, {"version", game_version}}},
                          {"launcherMeta", {{"version", 1}}}});
    serve(game_.endpoints().quilt_meta + "/v3/versions/loader/" + game_version, answer.dump());
}

// The answer is served unchanged at the official address and both mirrors, so a test that wants
// one source to differ must serve or fault that URL afterwards.
void FakeLoaderServices::publish_fabric_versions(const std::string& game_version, const OrderedJson& answer) {
    const std::string path = "/v2/versions/loader/" + game_version;
    serve(game_.endpoints().fabric_meta + path, answer.dump());
    for (int m : {1, 2}) serve(game_.mirror_base(m) + "/fabric-meta" + path, answer.dump());
}

void FakeLoaderServices::publish_forge_metadata(const std::vector<std::string>& versions) {
    const std::string path = "/net/minecraftforge/forge/maven-metadata.xml";
    const std::string text = maven_metadata("net/minecraftforge/forge", versions);
    serve(game_.origin(Origin::forge_maven) + path, text);
    for (int m : {1, 2}) serve(game_.mirror_base(m) + "/maven" + path, text);
}

void FakeLoaderServices::publish_neoforge_metadata(const std::vector<std::string>& versions) {
    const std::string path = "/net/neoforged/neoforge/maven-metadata.xml";
    const std::string text = maven_metadata("net/neoforged/neoforge", versions);
    // The origin has a "/releases" segment that the mirror paths lack; the Forge metadata above
    // has it in neither place.
    serve(game_.origin(Origin::neoforge) + "/releases" + path, text);
    for (int m : {1, 2}) serve(game_.mirror_base(m) + "/maven" + path, text);
}

// Returns the URL it was given, for use with route().
std::string FakeLoaderServices::publish_installer(const std::string& url, const std::string& archive) {
    game_.publish(url, archive);
    // Written as hash, two spaces, file name and newline, whereas library .sha1 files hold the
    // bare hash; a reader must take the first word to handle both.
    game_.publish(url + ".sha1", sha1(archive) + "  " + url.substr(url.rfind('/') + 1) + "\n");
    return url;
}

// loader_version goes whole into both folder and file name, so it must be the full form, such as
// "1.20.1-47.2.0".
std::string FakeLoaderServices::publish_forge_installer(const std::string& loader_version, const std::string& archive) {
    return publish_installer(game_.origin(Origin::forge_maven) + "/net/minecraftforge/forge/" + loader_version + "/forge-" +
                                 loader_version + "-installer.jar",
                             archive);
}

// repository is the path segment after the origin; "releases" puts the installer beside the
// metadata from publish_neoforge_metadata.
std::string FakeLoaderServices::publish_neoforge_installer(const std::string& repository, const std::string& loader_version,
                                                           const std::string& archive) {
    return publish_installer(game_.origin(Origin::neoforge) + "/" + repository + "/net/neoforged/neoforge/" + loader_version +
                                 "/neoforge-" + loader_version + "-installer.jar",
                             archive);
}

// Here the artifact is "forge" under net/neoforged, so neither the folder nor the file name
// matches the newer installers.
std::string FakeLoaderServices::publish_legacy_neoforge_installer(const std::string& loader_version, const std::string& archive) {
    return publish_installer(game_.origin(Origin::neoforge) + "/releases/net/neoforged/forge/" + loader_version + "/forge-" +
                                 loader_version + "-installer.jar",
                             archive);
}

void FakeLoaderServices::publish_fabric_api(const OrderedJson& versions) {
    const std::string url = game_.official.base_url() + "/modrinth/v2/project/P7dR8mSH/version";
    serve(url, versions.dump());
}

// Served from the official server without a .sha1 file. The returned URL can be placed in the
// answer given to publish_fabric_api.
std::string FakeLoaderServices::publish_mod_file(const std::string& name, const std::string& content) {
    const std::string url = game_.official.base_url() + "/modrinth-cdn/data/P7dR8mSH/" + name;
    serve(url, content);
    return url;
}

}  // namespace orvel::testing
