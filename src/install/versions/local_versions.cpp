#include "install/versions/local_versions.h"

#include <optional>
#include <set>

#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::install {

namespace fs = std::filesystem;

Json to_json(const LocalVersionInfo& info) {
    Json out = Json::object();
    out["name"] = info.name;
    out["loader"] = info.loader;
    return out;
}

std::string detect_loader_from_json(const Json& document) {
    std::string text = dump_compact(document);
    if (text.find("org.quiltmc:quilt-loader") != std::string::npos) return "quilt";
    if (text.find("net.fabricmc:fabric-loader") != std::string::npos) return "fabric";
    if (text.find("net.neoforged") != std::string::npos) return "neoforge";
    if (text.find("minecraftforge") != std::string::npos) return "forge";
    return "vanilla";
}

namespace {

std::optional<Json> read_document(const fs::path& path) {
    auto text = files::read_text(path);
    if (!text) return std::nullopt;
    auto doc = parse_json(*text);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

}  // namespace

Result<std::vector<LocalVersionInfo>> local_versions(const fs::path& game_dir) {
    const fs::path versions = game_dir / "versions";
    std::error_code ec;
    auto status = fs::status(versions, ec);
    if (ec || !fs::exists(status)) return std::vector<LocalVersionInfo>{};

    std::vector<LocalVersionInfo> found;
    std::vector<fs::path> documents;
    fs::directory_iterator it(versions, ec);
    if (ec) return fail(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(ec.message());
        const auto& entry = *it;
        std::string name = entry.path().filename().string();
        std::error_code type_ec;
        if (!fs::is_directory(entry.path(), type_ec) || !is_valid_utf8(name)) continue;
        fs::path document_path = entry.path() / (name + ".json");
        auto document = read_document(document_path);
        if (!document) continue;
        found.push_back({name, detect_loader_from_json(*document)});
        documents.push_back(document_path);
    }
    if (ec) return fail(ec.message());

    std::set<std::string> parents;
    for (const auto& path : documents) {
        auto document = read_document(path);
        if (!document || !document->is_object()) continue;
        auto parent = document->find("inheritsFrom");
        if (parent != document->end() && parent->is_string()) parents.insert(parent->get<std::string>());
    }
    std::vector<LocalVersionInfo> out;
    for (auto& info : found)
        if (!(info.loader == "vanilla" && parents.count(info.name))) out.push_back(std::move(info));
    return out;
}

}  // namespace orvel::install
