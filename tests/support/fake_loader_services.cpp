#include "support/fake_loader_services.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/digest.h"
#include "support/zip_builder.h"

#ifndef ORVEL_FAKE_INSTALLER_CLASS
#define ORVEL_FAKE_INSTALLER_CLASS ""
#endif

namespace orvel::testing {

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string FakeLoaderServices::sha1(const std::string& bytes) { return digest::sha1_hex(bytes); }

std::string FakeLoaderServices::maven_metadata(const std::string& group_path, const std::vector<std::string>& versions) {
    std::string artifact = group_path.substr(group_path.rfind('/') + 1);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<metadata>\r\n  <groupId>" + group_path +
                      "</groupId>\r\n  <artifactId>" + artifact + "</artifactId>\r\n  <versioning>\r\n";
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
    spec.loader_jar = std::string(4096, 'F') + loader_version;
    spec.intermediary_jar = "intermediary mappings of " + game_version;
    spec.client = {{"net.fabricmc:client-only:1.0", std::string(2048, 'c'), "", true}};
    spec.common = {
        {"net.fabricmc:sponge-mixin:0.15.3+mixin.0.8.7", std::string(3000, 'm'), PUBLIC_FABRIC_MAVEN, true},
        {"org.ow2.asm:asm:9.7.1", std::string(2500, 'a'), PUBLIC_FABRIC_MAVEN, true},
    };
    spec.main_class = {{"client", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                       {"server", "net.fabricmc.loader.impl.launch.knot.KnotServer"}};
    spec.arguments = nullptr;
    return spec;
}

InstallerSpec InstallerSpec::typical(std::string created_id, std::string game_version) {
    InstallerSpec spec;
    spec.created_id = created_id;
    spec.document = {
        {"inheritsFrom", game_version},
        {"type", "release"},
        {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
        {"arguments",
         {{"game", {"--launchTarget", "forgeclient"}}, {"jvm", {"-DlibraryDirectory=${library_directory}"}}}},
        {"_comment_", {"Please do not automate the download and installation of Forge."}},
    };
    spec.libraries = {
        {"cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar", std::string(4000, 's')},
        {"org/ow2/asm/asm-commons/9.5/asm-commons-9.5.jar", std::string(3000, 'o')},
        {"net/minecraftforge/fmlloader/1.20.1-47.2.0/fmlloader-1.20.1-47.2.0.jar", std::string(2000, 'f'), true, false},
    };
    return spec;
}

FakeLoaderServices::FakeLoaderServices(FakeGameServices& game) : game_(game) {}

bool FakeLoaderServices::installer_available() {
    std::ifstream in(ORVEL_FAKE_INSTALLER_CLASS, std::ios::binary);
    return std::string(ORVEL_FAKE_INSTALLER_CLASS).size() > 0 && in.good();
}

InstallEndpoints FakeLoaderServices::endpoints() const {
    InstallEndpoints e = game_.endpoints();
    e.modrinth_api = game_.official.base_url() + "/modrinth";
    return e;
}

void FakeLoaderServices::serve(const std::string& url, const std::string& body) {
    FakeHttpServer& server = url.rfind(game_.official.base_url(), 0) == 0 ? game_.official : game_.mirrors;
    routes_.insert_or_assign(url, server.serve(url_path(url), body));
}

RouteHandle& FakeLoaderServices::route(const std::string& url) {
    auto it = routes_.find(url);
    return it != routes_.end() ? it->second : game_.route(url);
}

PublishedFabric FakeLoaderServices::publish_fabric(const FabricProfileSpec& spec) {
    PublishedFabric out;
    const std::string maven = game_.origin(Origin::fabric_maven);
    out.loader_coordinate = "net.fabricmc:fabric-loader:" + spec.loader_version;
    auto put = [&](const std::string& coordinate, const std::string& content, const std::string& repository,
                   bool with_sha1) {
        std::string path = maven_file_path(coordinate);
        std::string base = repository.empty() || repository == PUBLIC_FABRIC_MAVEN ? maven : repository;
        while (!base.empty() && base.back() == '/') base.pop_back();
        game_.publish(base + "/" + path, content);
        if (with_sha1) game_.publish(base + "/" + path + ".sha1", sha1(content));
        out.files["libraries/" + path] = content;
    };
    put(out.loader_coordinate, spec.loader_jar, "", true);
    if (!spec.intermediary_jar.empty()) {
        out.intermediary_coordinate = "net.fabricmc:intermediary:" + spec.game_version;
        put(out.intermediary_coordinate, spec.intermediary_jar, "", true);
    }

    auto entries = [&](const std::vector<FabricLibrary>& list) {
        OrderedJson array = OrderedJson::array();
        for (const auto& lib : list) {
            put(lib.name, lib.content, lib.repository, lib.publish_sha1);
            OrderedJson entry = {{"name", lib.name}};
            if (!lib.repository.empty()) entry["url"] = lib.repository;
            array.push_back(entry);
        }
        return array;
    };
    OrderedJson meta = {{"version", 2}, {"min_java_version", 8}};
    OrderedJson client = entries(spec.client), common = entries(spec.common);
    if (spec.libraries_as_list) {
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
    out.profile["launcherMeta"] = meta;
    const std::string path = "/v2/versions/loader/" + spec.game_version + "/" + spec.loader_version;
    out.profile_url = game_.endpoints().fabric_meta + path;
    out.mirror_profile_url = game_.mirror_base(1) + "/fabric-meta" + path;
    serve(out.profile_url, out.profile.dump());
    serve(out.mirror_profile_url, out.profile.dump());
    return out;
}

PublishedQuilt FakeLoaderServices::publish_quilt(const std::string& game_version, const std::string& loader_version) {
    PublishedQuilt out;
    const InstallEndpoints e = game_.endpoints();
    const std::string quilt_public = "https://maven.quiltmc.org/repository/release/";
    const std::string fabric_public = "https://maven.fabricmc.net/";
    OrderedJson libraries = OrderedJson::array();
    auto put = [&](const std::string& coordinate, const std::string& public_base, const std::string& served_base) {
        const std::string path = maven_file_path(coordinate);
        const std::string content = "jar of " + coordinate;
        game_.publish(served_base + "/" + path, content);
        game_.publish(served_base + "/" + path + ".sha1", sha1(content));
        out.files["libraries/" + path] = content;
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

void FakeLoaderServices::publish_quilt_versions(const std::string& game_version, const std::vector<std::string>& loader_versions) {
    OrderedJson answer = OrderedJson::array();
    for (const auto& v : loader_versions)
        answer.push_back({{"loader", {{"separator", "."}, {"build", 0}, {"maven", "org.quiltmc:quilt-loader:" + v}, {"version", v}}},
                          {"hashed", {{"maven", "org.quiltmc:hashed:" + game_version}, {"version", game_version}}},
                          {"intermediary", {{"maven", "net.fabricmc:intermediary:" + game_version}, {"version", game_version}}},
                          {"launcherMeta", {{"version", 1}}}});
    serve(game_.endpoints().quilt_meta + "/v3/versions/loader/" + game_version, answer.dump());
}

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
    serve(game_.origin(Origin::neoforge) + "/releases" + path, text);
    for (int m : {1, 2}) serve(game_.mirror_base(m) + "/maven" + path, text);
}

std::string FakeLoaderServices::installer_jar(const InstallerSpec& spec) const {
    OrderedJson document = {{"id", spec.created_id}};
    for (const auto& [key, value] : spec.document.items()) document[key] = value;
    OrderedJson libraries = OrderedJson::array();
    std::string required;
    const std::string maven = game_.origin(Origin::forge_maven);
    for (const auto& lib : spec.libraries) {
        OrderedJson artifact = {{"path", lib.path}, {"url", lib.with_url ? maven + "/" + lib.path : ""}, {"size", lib.content.size()}};
        if (lib.with_sha1) artifact["sha1"] = sha1(lib.content);
        std::string name = lib.path.substr(0, lib.path.rfind('/'));
        libraries.push_back({{"name", name}, {"downloads", {{"artifact", artifact}}}});
        if (lib.required) required += lib.path + "\n";
    }
    document["libraries"] = libraries;

    ZipBuilder zip;
    zip.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: FakeInstaller\r\n\r\n", ZipMethod::deflate);
    zip.add("FakeInstaller.class", read_whole(ORVEL_FAKE_INSTALLER_CLASS), ZipMethod::deflate);
    zip.add("version.json", document.dump(2), ZipMethod::deflate);
    zip.add("fake/id", spec.created_id, ZipMethod::stored);
    zip.add("fake/required", required, ZipMethod::stored);
    if (spec.exit_code != 0) zip.add("fake/exit", std::to_string(spec.exit_code), ZipMethod::stored);
    if (!spec.partial_folder.empty()) zip.add("fake/partial", spec.partial_folder, ZipMethod::stored);
    if (!spec.stdout_text.empty()) zip.add("fake/stdout", spec.stdout_text, ZipMethod::stored);
    if (!spec.stderr_text.empty()) zip.add("fake/stderr", spec.stderr_text, ZipMethod::stored);
    if (spec.sleep_ms != 0) zip.add("fake/sleep", std::to_string(spec.sleep_ms), ZipMethod::stored);
    return zip.bytes();
}

std::string FakeLoaderServices::publish_installer(const std::string& url, const InstallerSpec& spec) {
    const std::string maven = game_.origin(Origin::forge_maven);
    for (const auto& lib : spec.libraries)
        if (lib.with_url) game_.publish(maven + "/" + lib.path, lib.content);
    const std::string jar = installer_jar(spec);
    game_.publish(url, jar);
    game_.publish(url + ".sha1", sha1(jar) + "  " + url.substr(url.rfind('/') + 1) + "\n");
    return url;
}

std::string FakeLoaderServices::publish_forge_installer(const std::string& loader_version, const InstallerSpec& spec) {
    return publish_installer(game_.origin(Origin::forge_maven) + "/net/minecraftforge/forge/" + loader_version + "/forge-" +
                                 loader_version + "-installer.jar",
                             spec);
}

std::string FakeLoaderServices::publish_neoforge_installer(const std::string& repository, const std::string& loader_version,
                                                           const InstallerSpec& spec) {
    return publish_installer(game_.origin(Origin::neoforge) + "/" + repository + "/net/neoforged/neoforge/" + loader_version +
                                 "/neoforge-" + loader_version + "-installer.jar",
                             spec);
}

std::string FakeLoaderServices::publish_legacy_neoforge_installer(const std::string& loader_version, const InstallerSpec& spec) {
    return publish_installer(game_.origin(Origin::neoforge) + "/releases/net/neoforged/forge/" + loader_version + "/forge-" +
                                 loader_version + "-installer.jar",
                             spec);
}

void FakeLoaderServices::publish_fabric_api(const OrderedJson& versions) {
    const std::string url = game_.official.base_url() + "/modrinth/v2/project/P7dR8mSH/version";
    serve(url, versions.dump());
}

std::string FakeLoaderServices::publish_mod_file(const std::string& name, const std::string& content) {
    const std::string url = game_.official.base_url() + "/modrinth-cdn/data/P7dR8mSH/" + name;
    serve(url, content);
    return url;
}

}  // namespace orvel::testing
