/*
 * Lays out, below one folder, the files that an installation of a made-up game version asks for,
 * and builds the addresses that lead to them. The first folder of each path written (data, meta,
 * manifest, m1) is the one local_install_endpoints gives the matching origin or mirror, so the two
 * functions have to change together. Files are made from the inside out, because the version
 * document names the client jar's SHA-1 and the manifest names the document's.
 */
#include "support/synthetic_version.h"

#include <fmt/format.h>

#include "platform/digest.h"
#include "support/bench_files.h"

namespace orvel::bench {

std::string local_base(int port) { return fmt::format("http://127.0.0.1:{}", port); }

InstallEndpoints local_install_endpoints(int port) {
    InstallEndpoints e;
    const std::string b = local_base(port);
    e.launcher_files = b + "/launcher";
    e.data_origin = b + "/data";
    e.metadata_origin = b + "/meta";
    e.manifest_origin = b + "/manifest";
    // Host and port only, without the scheme and folder that the addresses around it have.
    e.download_domain = fmt::format("127.0.0.1:{}", port);
    e.libraries = b + "/libraries";
    e.asset_objects = b + "/resources";
    e.client_downloads = b + "/client-dl";
    e.fabric_maven = b + "/fabric-maven";
    e.mirror_base_1 = b + "/m1";
    e.mirror_base_2 = b + "/m2";
    e.mirror_base_3 = b + "/m3/maven";
    return e;
}

std::string write_version(const std::filesystem::path& www, const std::string& base, const SyntheticVersion& version) {
    const std::string client_sha1 = digest::sha1_hex(version.client);
    write(www / "data/v1/objects" / client_sha1 / "client.jar", version.client);

    // Used twice: as the path below each folder and as the end of the address in the version
    // document.
    const std::string index_file = "v1/packages/index/" + version.index_id + ".json";
    const std::string index = Json{{"objects", version.objects}}.dump();
    for (const char* place : {"meta", "m1"}) write(www / place / index_file, index);

    const std::string document_file = "v1/packages/doc/" + version.id + ".json";
    Json document = {{"id", version.id},
                     {"type", "release"},
                     {"assetIndex", {{"id", version.index_id}, {"url", base + "/meta/" + index_file}}},
                     {"downloads", {{"client", {{"url", base + "/data/v1/objects/" + client_sha1 + "/client.jar"}, {"sha1", client_sha1}}}}},
                     {"libraries", version.libraries}};
    // Serialised once, so both copies hold exactly the bytes whose SHA-1 the manifest gives.
    const std::string document_text = document.dump();
    for (const char* place : {"meta", "m1"}) write(www / place / document_file, document_text);

    Json manifest = {{"versions", Json::array({{{"id", version.id},
                                                {"type", "release"},
                                                {"url", base + "/meta/" + document_file},
                                                {"sha1", digest::sha1_hex(document_text)}}})}};
    for (const char* place : {"manifest", "m1"}) write(www / place / "mc/game/version_manifest_v2.json", manifest.dump());
    return client_sha1;
}

}  // namespace orvel::bench
