#include "content/mod_identity.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "content/json_fields.h"
#include "platform/archive.h"
#include "platform/digest.h"
#include "platform/json.h"
#include "platform/text.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

// Metadata files are small; a jar that claims more is not read for them.
constexpr archive::Limits METADATA_LIMITS{.max_bytes = 4ull << 20, .max_entries = 200000};

std::optional<std::string> entry_text(const fs::path& jar, const std::string& name) {
    auto text = archive::read_entry(jar, name, METADATA_LIMITS);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// A TOML key or table name without its quotes ("modId", 'modId' and modId are one key).
std::string_view unquoted(std::string_view text) {
    text = trim_space(text);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

constexpr std::string_view BASIC_MULTILINE = R"(""")";
constexpr std::string_view LITERAL_MULTILINE = "'''";

// The delimiter of the multi-line string still open after `line`, given the one open before it
// (empty: none); a line that opens one and closes it again leaves none open.
std::string_view open_multiline(std::string_view line, std::string_view open) {
    for (;;) {
        if (open.empty()) {
            const auto basic = line.find(BASIC_MULTILINE), literal = line.find(LITERAL_MULTILINE);
            if (basic == std::string_view::npos && literal == std::string_view::npos) return {};
            const auto at = std::min(basic, literal);
            open = at == basic ? BASIC_MULTILINE : LITERAL_MULTILINE;
            line = line.substr(at + open.size());
        } else {
            const auto close = line.find(open);
            if (close == std::string_view::npos) return open;
            line = line.substr(close + open.size());
            open = {};
        }
    }
}

}  // namespace

std::set<std::string> mods_toml_ids(const std::string& text) {
    std::set<std::string> ids;
    bool in_mods = false;
    std::string_view multiline;  // the delimiter of a multi-line string still open
    for (std::string_view line : split_lines(text)) {
        line = trim_space(line);
        const bool inside_string = !multiline.empty();
        const bool comment = !inside_string && !line.empty() && line.front() == '#';
        if (!comment) multiline = open_multiline(line, multiline);
        if (inside_string || comment || line.empty()) continue;
        if (line.front() == '[') {
            // [[mods]] opens a mod's table; any other header ([[dependencies.x]], [modproperties.x])
            // ends it.
            const auto close = line.find("]]");
            in_mods = line.rfind("[[", 0) == 0 && close != std::string_view::npos && unquoted(line.substr(2, close - 2)) == "mods";
            continue;
        }
        const auto equals = line.find('=');
        if (!in_mods || equals == std::string_view::npos || unquoted(line.substr(0, equals)) != "modId") continue;
        std::string_view rest = trim_space(line.substr(equals + 1));
        if (rest.size() < 2 || (rest.front() != '"' && rest.front() != '\'')) continue;
        const char quote = rest.front();
        const auto close = rest.find(quote, 1);
        if (close == std::string_view::npos || close == 1) continue;
        ids.insert(std::string(rest.substr(1, close - 1)));
    }
    return ids;
}

std::string escape_raw_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    bool escaped = false;  // the previous character inside a string was a backslash that escapes
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (in_string && byte < 0x20) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default: out += fmt::format("\\u{:04x}", byte);
            }
            // A backslash right before it escaped nothing a reader knows; the reader judges that.
            escaped = false;
            continue;
        }
        out += c;
        if (!in_string) {
            in_string = c == '"';
        } else if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            in_string = false;
        }
    }
    return out;
}

namespace {

// A mod's metadata document as its loader reads it.
std::optional<Json> lenient_json(const std::string& text) {
    auto doc = parse_json(escape_raw_controls(text));
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

}  // namespace

std::set<std::string> mcmod_info_ids(const std::string& text) {
    std::set<std::string> ids;
    auto doc = lenient_json(text);
    if (!doc) return ids;
    const Json* list = doc->is_array() ? &*doc : array_member(*doc, "modList");
    if (list == nullptr) return ids;
    for (const auto& entry : *list)
        if (auto id = optional_text(entry, "modid", EmptyText::as_none)) ids.insert(*id);
    return ids;
}

std::set<std::string> mod_ids_in_jar(const fs::path& jar) {
    std::set<std::string> ids;
    for (const char* name : {"fabric.mod.json", "quilt.mod.json"}) {
        auto text = entry_text(jar, name);
        if (!text) continue;
        auto doc = lenient_json(*text);
        if (!doc) continue;
        if (auto id = optional_text(*doc, "id", EmptyText::as_none)) ids.insert(*id);
        // Quilt puts its mod's id inside its loader section.
        if (const Json* loader = object_member(*doc, "quilt_loader"))
            if (auto id = optional_text(*loader, "id", EmptyText::as_none)) ids.insert(*id);
    }
    for (const char* name : {"META-INF/mods.toml", "META-INF/neoforge.mods.toml"})
        if (auto text = entry_text(jar, name))
            for (auto& id : mods_toml_ids(*text)) ids.insert(std::move(id));
    // Forge for the game's 1.7 to 1.12 reads its mods' ids from here.
    if (auto text = entry_text(jar, "mcmod.info"))
        for (auto& id : mcmod_info_ids(*text)) ids.insert(std::move(id));
    return ids;
}

std::vector<InstalledModFile> scan_mods_folder(const fs::path& mods, const ResolveServices& services) {
    std::vector<InstalledModFile> out;
    std::error_code ec;
    for (fs::directory_iterator it(mods, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = it->path().filename().string();
        const bool disabled = name.ends_with(".disabled");
        if (!disabled && !name.ends_with(".jar")) continue;
        out.push_back({it->path(), !disabled, mod_ids_in_jar(it->path()), std::nullopt});
    }
    if (out.empty()) return out;

    // Modrinth knows each file it serves by its SHA-1; one request asks for all of them.
    std::map<std::string, std::size_t> by_hash;
    Json hashes = Json::array();
    for (std::size_t i = 0; i < out.size(); ++i)
        if (auto sha1 = digest::file_hex(out[i].path, digest::Algorithm::sha1)) {
            by_hash[*sha1] = i;
            hashes.push_back(*sha1);
        }
    if (hashes.empty()) return out;
    http::Request request;
    request.method = "POST";
    request.url = services.endpoints.modrinth_api + "/v2/version_files";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = dump_compact(Json{{"hashes", hashes}, {"algorithm", "sha1"}});
    auto response = services.client.send(request);
    if (!response || !response->ok()) return out;
    auto answer = parse_json(response->body);
    if (!answer || !answer->is_object()) return out;
    for (const auto& [hash, version] : answer->items()) {
        auto at = by_hash.find(ascii_lower(hash));
        if (at == by_hash.end()) continue;
        if (auto project = optional_text(version, "project_id", EmptyText::as_none)) out[at->second].modrinth_project = *project;
    }
    return out;
}

std::vector<const InstalledModFile*> same_mod_files(const std::vector<InstalledModFile>& installed,
                                                    const std::set<std::string>& ids,
                                                    const std::optional<std::string>& project, const fs::path& except) {
    std::vector<const InstalledModFile*> out;
    for (const auto& file : installed) {
        if (!except.empty() && file.path == except) continue;
        bool same = project && file.modrinth_project == project;
        for (const auto& id : file.ids) same = same || ids.count(id) != 0;
        if (same) out.push_back(&file);
    }
    return out;
}

}  // namespace orvel::content
