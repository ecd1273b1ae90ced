/*
 * Fetches the version manifest from one of two addresses and turns it into a flat list in which
 * each entry carries a category. official_versions hands the JSON answer to parse_versions, which
 * drops entries unfit to offer and has category_of label the others. Nothing is kept between
 * calls, so a failed download is a failed list.
 */
#include "install/versions/catalogue.h"

#include <array>

#include <fmt/format.h>

#include "download/first_answer.h"
#include "platform/http.h"

namespace orvel::install {

namespace {

constexpr std::array<std::string_view, 12> APRIL_FOOL_IDS = {
    "15w14a",  "15w14b",        "26w14a",         "20w14\u221e",        "1.RV-Pre1",         "1.RV-Pre2",
    "1.RV-Pre3", "20w14infinite", "25w14craftmine", "oneblockatatime", "3D Shareware v1.34", "22w13oneBlockAtATime"};

constexpr const char* MANIFEST_PATH = "/mc/game/version_manifest_v2.json";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The declared type is tested before the id, so a "release" stays one even if its id is in the
// fixed list. The id decides only within snapshots and for types not named here: with no type,
// "b1.7.3" gives "ancient" by its first letter.
std::string category_of(const std::string& type, const std::string& id) {
    if (type == "release") return "release";
    if (type == "snapshot") return is_april_fool(id) ? "april_fool" : "snapshot";
    if (type == "old_alpha" || type == "old_beta") return "ancient";
    if (is_april_fool(id)) return "april_fool";
    if (id.empty()) return "unknown";
    if (id[0] == 'a' || id[0] == 'b' || id.rfind("indev", 0) == 0) return "ancient";
    return "unknown";
}

}  // namespace

Json to_json(const VersionManifestItem& item) {
    Json out = Json::object();
    out["id"] = item.id;
    out["releaseTime"] = item.release_time;
    out["category"] = item.category;
    return out;
}

bool is_april_fool(std::string_view id) {
    for (auto fixed : APRIL_FOOL_IDS)
        if (id == fixed) return true;
    return contains(id, "april") || contains(id, "fool");
}

Result<std::vector<VersionManifestItem>> parse_versions(const Json& manifest) {
    const Json* versions = array_member(manifest, "versions");
    if (versions == nullptr) return fail("无效的响应格式");
    std::vector<VersionManifestItem> items;
    for (const auto& entry : *versions) {
        const std::string* id = text_member(entry, "id");
        // An entry without a text id is passed over, so one malformed entry does not cost the
        // whole list.
        if (id == nullptr) continue;
        const std::string& text = *id;
        if (contains(text, "experimental") || contains(text, "pending")) continue;
        const std::string type_text = optional_text(entry, "type").value_or("unknown");
        items.push_back({text, text_or_empty(entry, "releaseTime"), category_of(type_text, text)});
    }
    return items;
}

Result<std::vector<VersionManifestItem>> official_versions(const InstallEndpoints& endpoints,
                                                           const InstallTimings& timings) {
    // One limit serves both fields, so a slow connection can use up the whole time allowed.
    http::Client client({.user_agent = "Orvel-Launcher/0.1", .connect_limit = timings.catalogue_total,
                         .total_limit = timings.catalogue_total});
    auto answer = download::first_answer(
        client, {endpoints.mirror_base_1 + MANIFEST_PATH, endpoints.manifest_origin + MANIFEST_PATH}, download::Want::json);
    if (!answer) return fail(fmt::format("获取版本列表失败：{}", answer.error().message));
    return parse_versions(answer->json);
}

}  // namespace orvel::install
