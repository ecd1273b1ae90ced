#pragma once
// Outside addresses for tests whose commands should never go out: every base points at a closed
// port on 127.0.0.1, so a command that starts fetching fails at once on this machine instead of
// reaching a real service. Tests that do fetch use the loopback fakes' own endpoints instead.
#include <string>

#include "platform/endpoints.h"

namespace orvel::testing {

inline const Endpoints& offline_endpoints() {
    static const Endpoints endpoints = [] {
        // Port 9 (discard) is closed here; each base keeps its own path so none is a prefix of another.
        auto base = [](const std::string& name) { return "http://127.0.0.1:9/" + name; };
        Endpoints e;
        InstallEndpoints& i = e.install;
        i.launcher_files = base("launcher");
        i.data_origin = base("data");
        i.metadata_origin = base("metadata");
        i.manifest_origin = base("manifest");
        i.download_domain = "127.0.0.1";
        i.libraries = base("libraries");
        i.asset_objects = base("assets");
        i.client_downloads = base("client");
        i.fabric_meta = base("fabric-meta");
        i.fabric_maven = base("fabric-maven");
        i.forge_maven = base("forge-maven");
        i.forge_files = base("forge-files");
        i.neoforge_maven = base("neoforge-maven");
        i.modrinth_api = base("modrinth");
        i.mirror_base_1 = base("mirror-1");
        i.mirror_base_2 = base("mirror-2");
        i.mirror_base_3 = base("mirror-3");
        e.assistant.wiki = base("wiki");
        RoomsEndpoints& r = e.rooms;
        r.release_mirror_1 = base("rooms-mirror-1");
        r.release_mirror_2 = base("rooms-mirror-2");
        r.release_mirror_3 = base("rooms-mirror-3");
        r.release_mirror_4 = base("rooms-mirror-4");
        r.node_list = base("rooms-nodes");
        e.update.service = base("update");
        return e;
    }();
    return endpoints;
}

}  // namespace orvel::testing
