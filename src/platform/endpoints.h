#pragma once
// Every outside base address in one record; production values are built in. Tests construct
// components with loopback values; the executable reads an override file named by ORVEL_ENDPOINTS
// (end-to-end tests only). Each subsystem keeps its addresses in its own section.
#include <string>

#include "platform/result.h"

namespace orvel {

struct InstallEndpoints {
    // Official hosts, each scheme and host without a trailing slash. Mirror rewrites replace these
    // texts inside addresses, so no one of them may be a prefix of another.
    std::string launcher_files = "https://launcher.mojang.com";
    std::string data_origin = "https://piston-data.mojang.com";       // game files by SHA-1
    std::string metadata_origin = "https://piston-meta.mojang.com";   // version documents, asset indexes
    std::string manifest_origin = "https://launchermeta.mojang.com";  // the version manifest
    // The registrable domain the three origins above share; a client address without it is replaced.
    std::string download_domain = "mojang.com";
    std::string libraries = "https://libraries.minecraft.net";
    std::string asset_objects = "https://resources.download.minecraft.net";
    std::string client_downloads = "https://client.download.minecraft.net";
    std::string fabric_meta = "https://meta.fabricmc.net";
    std::string fabric_maven = "https://maven.fabricmc.net";
    // Quilt's metadata service (launch profiles) and its Maven repository, where the profiles'
    // libraries live; a profile entry naming the repository's public address is fetched from this one.
    std::string quilt_meta = "https://meta.quiltmc.org";
    std::string quilt_maven = "https://maven.quiltmc.org/repository/release";
    std::string forge_maven = "https://maven.minecraftforge.net";
    std::string forge_files = "https://files.minecraftforge.net";
    std::string neoforge_maven = "https://maven.neoforged.net";
    std::string modrinth_api = "https://api.modrinth.com";  // the Fabric API mod's versions
    // The public community mirror service: the installation's two bases in the order tried, and the
    // copy that library and loader repositories are rewritten onto, on the service's other host so
    // that they keep a mirror while the first base's host is down.
    std::string mirror_base_1 = "https://bmclapi2.bangbang93.com";
    std::string mirror_base_2 = "https://bmclapi.bangbang93.com";
    std::string mirror_base_3 = "https://bmclapi.bangbang93.com/maven";
};

// The content services: Modrinth and CurseForge with their file hosts, and the loader services a
// modpack's loader version is matched against.
struct ContentEndpoints {
    std::string modrinth_api = "https://api.modrinth.com";
    // Modrinth's file origins (scheme and host, no trailing slash): an address on the primary or the
    // raw origin is also tried on the alternate one, a mirror of the same files.
    std::string modrinth_primary = "https://cdn.modrinth.com";
    std::string modrinth_raw = "https://cdn-raw.modrinth.com";
    std::string modrinth_alternate = "https://mod.mcimirror.top";
    std::string curseforge_api = "https://api.curseforge.com";
    // Where CurseForge API keys are issued; named only in the missing-key message.
    std::string curseforge_console = "https://console.curseforge.com/";
    // CurseForge's edge and media file origins, for files whose record carries no address.
    std::string curseforge_edge = "https://edge.forgecdn.net";
    std::string curseforge_media = "https://mediafilez.forgecdn.net";
    std::string fabric_meta = "https://meta.fabricmc.net";
    std::string quilt_meta = "https://meta.quiltmc.org";
    std::string forge_maven = "https://maven.minecraftforge.net";
    std::string neoforge_maven = "https://maven.neoforged.net";
};

struct AssistantEndpoints {
    // The Chinese Minecraft Wiki's root (scheme and host, no trailing slash): its MediaWiki API is
    // this followed by "/api.php", a page this followed by "/" and the page's title.
    std::string wiki = "https://zh.minecraft.wiki";
};

// Microsoft accounts: the four account services (scheme and host, no trailing slash), and two
// addresses the page builds itself: the player-face service and Microsoft's device-login page.
struct AccountsEndpoints {
    std::string microsoft_login = "https://login.microsoftonline.com";  // device-code and token endpoints
    std::string xbox_user_auth = "https://user.auth.xboxlive.com";
    std::string xsts_auth = "https://xsts.auth.xboxlive.com";
    std::string minecraft_services = "https://api.minecraftservices.com";  // login and profile
    std::string avatar_service = "https://visage.surgeplay.com";           // faces at /face/128/<profile id>
    std::string device_login = "https://www.microsoft.com";                // /devicelogin
};

struct RoomsEndpoints {
    // Where the room tool's pinned release archive is fetched, in this order; each base is completed
    // with "/v{version}/{archive name}". The first three are nearer to players in China, the last is
    // the tool's own release page.
    std::string release_mirror_1 = "https://gitee.com/burningtnt/Terracotta/releases/download";
    std::string release_mirror_2 = "https://gitlab.com/burningtnt/Terracotta/-/releases/download";
    std::string release_mirror_3 = "https://mirrors.cloud.tencent.com/github-release/burningtnt/Terracotta";
    std::string release_mirror_4 = "https://github.com/burningtnt/Terracotta/releases/download";
    // The public relay-node list: a GET of this base + "/nodes" answers a JSON array.
    std::string node_list = "https://terracotta.glavo.site";
    // The SHA-256 digests the fetched archive and the executable in it must have, for a build that pins
    // none of its own (a pinned build ignores these). They sit beside the addresses so that an
    // end-to-end test serving a stand-in archive names that archive's digests with it.
    std::string archive_sha256 = {};
    std::string executable_sha256 = {};
};

struct UpdateEndpoints {
    // The maker's update service (scheme, host and any path prefix, no trailing slash): the check asks
    // this followed by "/api.php?action=version". Package addresses come from its answer and must be
    // https, except that a service on loopback http (an end-to-end test's override) may name loopback
    // http packages too.
    std::string service = "https://update.quendry.com/orvel";
};

// Every section and field has its default here, so a record built from some sections (or a section
// from some fields) leaves the rest at their production values without a missing-initializer warning.
struct Endpoints {
    InstallEndpoints install = {};
    ContentEndpoints content = {};
    AssistantEndpoints assistant = {};
    AccountsEndpoints accounts = {};
    RoomsEndpoints rooms = {};
    UpdateEndpoints update = {};
};

// Production values.
const Endpoints& production_endpoints();
// Every address of the record is https, or plain http to this machine (127.0.0.0/8, [::1],
// localhost): what an override may name, since the addresses receive refresh tokens and keys. The
// error names the field and its value.
Result<void> check_addresses(const Endpoints& endpoints);
// Production values with the file named by ORVEL_ENDPOINTS (a JSON object of the same shape, any
// subset of keys) applied; the error names the file and the JSON reader's text.
Result<Endpoints> endpoints_from_environment();

}  // namespace orvel
