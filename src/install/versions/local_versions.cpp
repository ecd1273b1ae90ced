/*
 * Answers questions about the `versions` folder: which versions to list, which names are taken,
 * and what one version runs. Listing takes two steps, because a version can be hidden only once
 * every document has been scanned for its parent. The loader is found in two ways, by the
 * streaming scan for a listing and by marks_of over a parsed document for a single version; both
 * end in loader_of_marks, so they have to stay in agreement.
 */
#include "install/versions/local_versions.h"

#include <optional>
#include <set>

#include <fmt/format.h>

#include "install/versions/loader_marks.h"
#include "platform/fs.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/chain.h"
#include "version/paths.h"

namespace orvel::install {

namespace fs = std::filesystem;

Json to_json(const LocalVersionInfo& info) {
    Json out = Json::object();
    out["name"] = info.name;
    out["loader"] = info.loader;
    return out;
}

namespace {

// Joins the marks of every key and string at any depth; numbers, booleans and null add none. A
// document naming both the Fabric (2) and the Quilt (1) loader gives 3, which loader_of_marks
// reads as "quilt", since that is tested first.
unsigned marks_of(const Json& value) {
    if (value.is_string()) return loader_marks(value.get_ref<const std::string&>());
    unsigned marks = 0;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) marks |= loader_marks(key) | marks_of(member);
    } else if (value.is_array()) {
        for (const auto& element : value) marks |= marks_of(element);
    }
    return marks;
}

}  // namespace

std::string detect_loader_from_json(const Json& document) { return loader_of_marks(marks_of(document)); }

std::optional<Loader> document_loader(const Json& document) { return parse_loader(detect_loader_from_json(document)); }

Result<InstalledVersionFacts> installed_version_facts(const fs::path& game_dir, const std::string& version_name) {
    const fs::path document = version::document_path(game_dir, version_name);
    auto text = files::read_text(document);
    if (!text) return fail(fmt::format("读取版本 json 失败: {}", text.error().message));
    auto parsed = parse_json(*text);
    if (!parsed) return fail(fmt::format("解析版本 json 失败: {}", parsed.error().message));
    // Must come before the next statement, which moves the parsed document away.
    std::optional<Loader> loader = document_loader(*parsed);
    return InstalledVersionFacts{loader, version::chain_above(game_dir, version_name, std::move(*parsed)).game_version};
}

Result<std::vector<LocalVersionInfo>> local_versions(const fs::path& game_dir) {
    const fs::path versions = game_dir / "versions";
    std::error_code ec;
    auto status = fs::status(versions, ec);
    // A missing folder means that nothing is installed yet, which is an empty list and not a
    // failure.
    if (ec || !fs::exists(status)) return std::vector<LocalVersionInfo>{};

    // Each document is read and scanned once: its loader and its parent come from the same pass.
    std::vector<LocalVersionInfo> found;
    std::set<std::string> parents;
    fs::directory_iterator it(versions, ec);
    if (ec) return fail(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(ec.message());
        const auto& entry = *it;
        std::string name = entry.path().filename().string();
        std::error_code type_ec;
        if (!fs::is_directory(entry.path(), type_ec) || !is_valid_utf8(name)) continue;
        auto text = files::read_text(version::document_path(game_dir, name));
        if (!text) continue;
        auto scan = scan_version_document(*text);
        if (!scan) continue;
        // Recorded whatever loader this version shows, since a plain version can be a parent's
        // child too.
        if (scan->parent) parents.insert(std::move(*scan->parent));
        found.push_back({name, std::move(scan->loader)});
    }
    // An increment that fails turns the iterator into the end iterator, so the loop stops before
    // its own check runs. This check keeps a half-read folder from passing as a complete list.
    if (ec) return fail(ec.message());
    std::vector<LocalVersionInfo> out;
    // Folder order is unspecified, so a parent may have been found before its child. Only
    // "vanilla" parents are dropped; one that shows a loader stays listed.
    for (auto& info : found)
        if (!(info.loader == "vanilla" && parents.count(info.name))) out.push_back(std::move(info));
    return out;
}

Result<std::vector<std::string>> taken_version_names(const fs::path& game_dir) {
    const fs::path versions = game_dir / "versions";
    std::error_code ec;
    if (!fs::exists(fs::status(versions, ec))) return std::vector<std::string>{};
    // The set provides the order, which is by bytes: "1.10" comes before "1.9".
    std::set<std::string> names;
    fs::directory_iterator it(versions, ec);
    if (ec) return fail(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(ec.message());
        // A name that is no UTF-8 text cannot be typed in the page, so it can collide with nothing.
        std::string name = it->path().filename().string();
        if (is_valid_utf8(name)) names.insert(std::move(name));
    }
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace orvel::install
