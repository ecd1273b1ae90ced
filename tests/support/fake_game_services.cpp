#include "support/fake_game_services.h"

#include <stdexcept>

#include <openssl/evp.h>

#include "support/zip_builder.h"

namespace orvel::testing {

namespace {

std::string sha1_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

const char* prefix_of(Origin which) {
    switch (which) {
        case Origin::manifest: return "/manifest";
        case Origin::metadata: return "/meta";
        case Origin::data: return "/data";
        case Origin::launcher: return "/launcher";
        case Origin::libraries: return "/libraries";
        case Origin::assets: return "/resources";
        case Origin::client: return "/client-dl";
        case Origin::fabric_maven: return "/fabric-maven";
        case Origin::forge_maven: return "/forge-maven";
        case Origin::forge_files: return "/forge-files";
        case Origin::neoforge: return "/neoforge";
    }
    return "/";
}

}  // namespace

std::string url_path(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

std::string maven_file_path(const std::string& coordinate) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto colon = coordinate.find(':', start);
        parts.push_back(coordinate.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    std::string group = parts.at(0);
    for (auto& c : group)
        if (c == '.') c = '/';
    std::string file = parts.at(1) + "-" + parts.at(2) + (parts.size() == 4 ? "-" + parts[3] : "") + ".jar";
    return group + "/" + parts[1] + "/" + parts[2] + "/" + file;
}

VersionSpec VersionSpec::typical(std::string id) {
    VersionSpec spec;
    spec.id = id;
    spec.client = std::string(300 * 1024, 'C') + id;  // several body pieces, so progress has steps
    spec.libraries = {
        {"com.example:alpha:1.0", std::string(3000, 'a'), true, true, true, Origin::libraries},
        {"com.example:beta:2.1", std::string(2000, 'b'), true, true, true, Origin::libraries},
        {"org.sample.deep:gamma:0.3", "gamma jar without a published hash", true, false, true, Origin::libraries},
        {"net.fabricmc:delta:4.0", "coordinate only, checked by its .sha1", false, true, true, Origin::fabric_maven},
    };
    std::string linux_zip = ZipBuilder()
                                .add("liblwjgl.so", std::string(5000, 'L'), ZipMethod::stored, 0755)
                                .add("libopenal.so", std::string(4000, 'O'), ZipMethod::deflate)
                                .add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n", ZipMethod::bzip2)
                                .add_dir("sub")
                                .add("sub/libzstd.so", std::string(3000, 'Z'), ZipMethod::zstd, 04777)
                                .add("../escape.so", "must never leave natives", ZipMethod::stored)
                                .bytes();
    spec.natives = {{"org.lwjgl:lwjgl-platform:3.3.1", "natives-linux", linux_zip}};
    for (int i = 0; i < 12; ++i)
        spec.assets["minecraft/sounds/s" + std::to_string(i) + ".ogg"] = "asset-" + std::to_string(i) + std::string(i * 97, 'x');
    spec.assets["minecraft/lang/copy.json"] = "asset-3" + std::string(3 * 97, 'x');  // same object as s3
    spec.asset_index_id = "5";
    return spec;
}

FakeGameServices::FakeGameServices() = default;

std::string FakeGameServices::origin(Origin which) const { return official.base_url() + prefix_of(which); }

std::string FakeGameServices::mirror_base(int number) const {
    if (number == 3) return mirrors.base_url() + "/m3/maven";
    return mirrors.base_url() + "/m" + std::to_string(number);
}

InstallEndpoints FakeGameServices::endpoints() const {
    InstallEndpoints e;
    e.launcher_files = origin(Origin::launcher);
    e.data_origin = origin(Origin::data);
    e.metadata_origin = origin(Origin::metadata);
    e.manifest_origin = origin(Origin::manifest);
    e.download_domain = official.base_url().substr(official.base_url().find("://") + 3);
    e.libraries = origin(Origin::libraries);
    e.asset_objects = origin(Origin::assets);
    e.client_downloads = origin(Origin::client);
    e.fabric_meta = official.base_url() + "/fabric-meta";
    e.fabric_maven = origin(Origin::fabric_maven);
    e.quilt_meta = official.base_url() + "/quilt-meta";
    e.quilt_maven = official.base_url() + "/quilt-maven";
    e.forge_maven = origin(Origin::forge_maven);
    e.forge_files = origin(Origin::forge_files);
    e.neoforge_maven = origin(Origin::neoforge);
    e.mirror_base_1 = mirror_base(1);
    e.mirror_base_2 = mirror_base(2);
    e.mirror_base_3 = mirror_base(3);
    return e;
}

// The mirror service's layout: game metadata and files under the base itself, asset objects under
// /assets, client downloads under /client, library and loader repositories on the repository mirror
// (the NeoForge release and snapshot repositories under the base's /maven).
std::string FakeGameServices::mirror_url(int number, const std::string& url) const {
    const std::string base = mirror_base(number);
    auto under = [&](Origin which) { return url.rfind(origin(which), 0) == 0; };
    auto rest = [&](Origin which) { return url.substr(origin(which).size()); };
    for (Origin o : {Origin::manifest, Origin::metadata, Origin::data, Origin::launcher})
        if (under(o)) return base + rest(o);
    if (under(Origin::assets)) return base + "/assets" + rest(Origin::assets);
    if (under(Origin::client)) return base + "/client" + rest(Origin::client);
    for (Origin o : {Origin::libraries, Origin::fabric_maven, Origin::forge_maven, Origin::forge_files})
        if (under(o)) return mirror_base(3) + rest(o);
    if (under(Origin::neoforge)) {
        std::string tail = rest(Origin::neoforge);
        for (const char* repo : {"/releases", "/snapshots"})
            if (tail.rfind(repo, 0) == 0) return base + "/maven" + tail.substr(std::string(repo).size());
        return mirror_base(3) + tail;
    }
    return url;
}

void FakeGameServices::serve_url(const std::string& url, const std::string& body) {
    FakeHttpServer& server = url.rfind(official.base_url(), 0) == 0 ? official : mirrors;
    routes_.insert_or_assign(url, server.serve(url_path(url), body));
}

std::string FakeGameServices::publish(const std::string& official_url, const std::string& body) {
    serve_url(official_url, body);
    for (int m : {1, 2}) {
        std::string copy = mirror_url(m, official_url);
        if (copy != official_url) serve_url(copy, body);
    }
    return official_url;
}

RouteHandle& FakeGameServices::route(const std::string& url) {
    auto it = routes_.find(url);
    if (it == routes_.end()) throw std::runtime_error("no fake route for " + url);
    return it->second;
}

void FakeGameServices::fail_source(const std::string& base, int status) {
    for (auto& [url, handle] : routes_)
        if (url.rfind(base + "/", 0) == 0) handle.fail_with(status);
}

PublishedVersion FakeGameServices::add_version(const VersionSpec& spec) {
    PublishedVersion out;
    out.id = spec.id;
    using Json = nlohmann::ordered_json;

    Json libraries = Json::array();
    for (const auto& lib : spec.libraries) {
        std::string path = maven_file_path(lib.name);
        std::string url = origin(lib.origin) + "/" + path;
        publish(url, lib.content);
        if (lib.publish_sha1_file && !lib.with_artifact) publish(url + ".sha1", sha1_of(lib.content) + "  " + path + "\n");
        Json entry = {{"name", lib.name}};
        if (lib.with_artifact) {
            Json artifact = {{"path", path}, {"url", url}, {"size", lib.content.size()}};
            if (lib.with_sha1) artifact["sha1"] = sha1_of(lib.content);
            entry["downloads"] = {{"artifact", artifact}};
        } else if (lib.origin != Origin::fabric_maven) {
            entry["url"] = origin(lib.origin) + "/";
        }
        libraries.push_back(entry);
        out.files["libraries/" + path] = lib.content;
    }
    for (const auto& native : spec.natives) {
        Json classifiers = Json::object();
        for (const std::string& classifier : {native.classifier, std::string("natives-windows")}) {
            std::string path = maven_file_path(native.name + ":" + classifier);
            std::string url = origin(Origin::libraries) + "/" + path;
            std::string bytes = classifier == native.classifier ? native.zip : std::string("not for this system");
            publish(url, bytes);
            classifiers[classifier] = {{"path", path}, {"url", url}, {"sha1", sha1_of(bytes)}, {"size", bytes.size()}};
            if (classifier == native.classifier) out.files["libraries/" + path] = bytes;
        }
        libraries.push_back({{"name", native.name},
                             {"downloads", {{"classifiers", classifiers}}},
                             {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows"}}}});
    }

    Json objects = Json::object();
    for (const auto& [name, content] : spec.assets) {
        std::string hash = sha1_of(content);
        objects[name] = {{"hash", hash}, {"size", content.size()}};
        publish(origin(Origin::assets) + "/" + hash.substr(0, 2) + "/" + hash, content);
        out.files["assets/objects/" + hash.substr(0, 2) + "/" + hash] = content;
    }
    out.asset_index_text = Json{{"objects", objects}}.dump();
    out.asset_index_url = origin(Origin::metadata) + "/v1/packages/" + sha1_of(out.asset_index_text) + "/" +
                          spec.asset_index_id + ".json";
    publish(out.asset_index_url, out.asset_index_text);
    out.files["assets/indexes/" + spec.asset_index_id + ".json"] = out.asset_index_text;

    std::string client_sha1 = sha1_of(spec.client);
    out.client_url = origin(Origin::data) + "/v1/objects/" + client_sha1 + "/client.jar";
    publish(out.client_url, spec.client);
    out.files["versions/" + spec.id + "/" + spec.id + ".jar"] = spec.client;

    Json document = {
        {"id", spec.id},
        {"type", spec.type},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"assetIndex", {{"id", spec.asset_index_id}, {"url", out.asset_index_url}, {"sha1", sha1_of(out.asset_index_text)}}},
        {"downloads", {{"client", {{"url", out.client_url}, {"sha1", client_sha1}, {"size", spec.client.size()}}}}},
        {"libraries", libraries},
    };
    out.document_text = document.dump(2);
    out.document_url = origin(Origin::metadata) + "/v1/packages/" + sha1_of(out.document_text) + "/" + spec.id + ".json";
    publish(out.document_url, out.document_text);
    manifest_entries_.push_back({{"id", spec.id},
                                 {"type", spec.type},
                                 {"url", out.document_url},
                                 {"time", "2023-06-12T13:25:51+00:00"},
                                 {"releaseTime", "2023-06-12T13:25:51+00:00"},
                                 {"sha1", sha1_of(out.document_text)}});
    publish_manifest();
    return out;
}

void FakeGameServices::publish_manifest() {
    nlohmann::ordered_json manifest = {{"latest", {{"release", ""}, {"snapshot", ""}}}, {"versions", manifest_entries_}};
    publish(origin(Origin::manifest) + "/mc/game/version_manifest_v2.json", manifest.dump());
}

}  // namespace orvel::testing
