#include "platform/endpoints.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <exception>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/json.h"
#include "platform/url.h"

namespace orvel {

// The override file's mapping, one line per section. The production value of every field is its
// default member initializer in endpoints.h, and a key missing from the file keeps that value.
// When you add a field to a section, add its name to that section's line here; a new section gets a
// line of its own and joins the Endpoints line at the end (a section with no fields yet has no line
// and stays out of the Endpoints line until its first field). Unknown keys in the file are ignored.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(InstallEndpoints, launcher_files, data_origin, metadata_origin,
                                                manifest_origin, download_domain, libraries, asset_objects,
                                                client_downloads, fabric_meta, fabric_maven, quilt_meta, quilt_maven, forge_maven,
                                                forge_files, neoforge_maven, modrinth_api, mirror_base_1, mirror_base_2,
                                                mirror_base_3)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ContentEndpoints, modrinth_api, modrinth_primary, modrinth_raw,
                                                modrinth_alternate, curseforge_api, curseforge_console, curseforge_edge,
                                                curseforge_media, fabric_meta, quilt_meta, forge_maven, neoforge_maven)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AssistantEndpoints, wiki)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AccountsEndpoints, microsoft_login, xbox_user_auth, xsts_auth,
                                                minecraft_services, avatar_service, device_login)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RoomsEndpoints, release_mirror_1, release_mirror_2, release_mirror_3,
                                                release_mirror_4, node_list, archive_sha256, executable_sha256)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(UpdateEndpoints, service)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Endpoints, install, content, assistant, accounts, rooms, update)

const Endpoints& production_endpoints() {
    static const Endpoints endpoints{};
    return endpoints;
}

namespace {

// Fields of the record that are no addresses.
bool is_address_field(std::string_view section, std::string_view key) {
    return !(section == "install" && key == "download_domain") &&
           !(section == "rooms" && (key == "archive_sha256" || key == "executable_sha256"));
}

// An override may name an https address anywhere, but plain http only on this machine: the
// addresses receive refresh tokens, keys and downloads, none of which may travel in the clear.
bool is_allowed_address(std::string_view address) { return url::is_https(address) || url::is_loopback_http(address); }

Result<Endpoints> endpoints_from_file(const std::string& path) {
    auto failure = [&](const std::string& cause) { return fail(fmt::format("端点覆盖文件无效 ({}): {}", path, cause)); };
    auto text = files::read_text(path);
    if (!text) return failure(text.error().message);
    auto doc = parse_sorted_json(*text);
    if (!doc) return failure(doc.error().message);
    if (!doc->is_object()) return failure("顶层应为 JSON 对象");
    // Every section present in the file must be an object, so a misplaced value is reported rather
    // than silently leaving the production addresses in place.
    const SortedJson shape = production_endpoints();
    for (const auto& [section, value] : doc->items()) {
        if (shape.contains(section) && !value.is_object())
            return failure(fmt::format("`{}` 应为 JSON 对象", section));
    }
    Endpoints endpoints;
    try {
        endpoints = doc->get<Endpoints>();
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    if (auto checked = check_addresses(endpoints); !checked) return failure(checked.error().message);
    return endpoints;
}

}  // namespace

Result<void> check_addresses(const Endpoints& endpoints) {
    const SortedJson record = endpoints;
    for (const auto& [section, fields] : record.items()) {
        for (const auto& [key, field] : fields.items()) {
            if (!field.is_string() || !is_address_field(section, key)) continue;
            const auto& address = field.get_ref<const std::string&>();
            // An empty field names no address (a mirror left out); nothing can be sent to it.
            if (!address.empty() && !is_allowed_address(address))
                return fail(fmt::format("`{}.{}` 只接受 https 地址或本机回环的 http 地址: {}", section, key, address));
        }
    }
    return {};
}

Result<Endpoints> endpoints_from_environment() {
    const char* path = std::getenv("ORVEL_ENDPOINTS");
    if (!path || !*path) return production_endpoints();
    return endpoints_from_file(path);
}

}  // namespace orvel
