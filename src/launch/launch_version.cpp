#include "launch/launch_version.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "launch/platform_rules.h"
#include "platform/fs.h"
#include "platform/maven.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<Json> read_document(const fs::path& path) {
    ORVEL_TRY(text, files::read_text(path));
    return parse_json(text);
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> library_relative_path(const Json& library) {
    std::string relative;
    if (const Json* artifact = object_member(library, "downloads") ? object_member(library["downloads"], "artifact") : nullptr) {
        const std::string* path = text_member(*artifact, "path");
        if (path == nullptr) return std::nullopt;
        relative = *path;
    } else if (const std::string* name = text_member(library, "name")) {
        auto coordinate = MavenCoordinate::parse(*name);
        if (!coordinate) return std::nullopt;
        relative = coordinate->relative_path();
    } else {
        return std::nullopt;
    }
    // A document from outside must not put files from elsewhere on the class path; a backslash is
    // read as the separator of the system that wrote it, as the installer reads it.
    auto contained = files::relative_path(relative, files::Backslash::separates);
    if (!contained) return std::nullopt;
    return contained->generic_string();
}

Result<LaunchVersionInfo> load_launch_version(const fs::path& game_dir, const std::string& name, Diagnostics& log) {
    const fs::path versions = game_dir / "versions";
    const fs::path version_dir = versions / name;
    const fs::path json_path = version_dir / (name + ".json");
    log.say_line("json_path: " + debug_quoted(json_path.string()));
    // Only a plain folder name may become a path: nothing outside the versions folder is read.
    if (!files::is_plain_name(name) || !path_exists(json_path)) {
        log.say("版本 JSON 不存在\n");
        return fail(fmt::format("版本 {} 未安装，请先下载", name));
    }

    LaunchVersionInfo info;
    info.version_name = name;
    info.version_dir = version_dir;
    ORVEL_TRY(document, read_document(json_path));
    info.document = std::move(document);
    info.version_id = text_member(info.document, "id") ? *text_member(info.document, "id") : name;

    // A parent whose name is not a plain folder name counts as no parent.
    std::optional<std::string> parent_name;
    if (const std::string* inherits = text_member(info.document, "inheritsFrom")) {
        info.inherits_from = *inherits;
        if (files::is_plain_name(*inherits)) parent_name = *inherits;
    }
    if (parent_name) {
        auto parent_path = versions / *parent_name / (*parent_name + ".json");
        if (path_exists(parent_path)) {
            ORVEL_TRY(parent, read_document(parent_path));
            info.parent_document = std::move(parent);
        }
    }

    std::vector<const Json*> walk;
    if (info.parent_document) walk.push_back(&*info.parent_document);
    walk.push_back(&info.document);

    const fs::path libraries = game_dir / "libraries";
    info.asset_index = "legacy";
    for (const Json* document : walk) {
        bool own = document == &info.document;
        if (auto it = document->find("libraries"); document->is_object() && it != document->end() && it->is_array()) {
            for (const Json& library : *it) {
                // Two versions of one library, each for its own system, must not both be on the class path.
                if (!entry_allowed_here(library)) continue;
                auto relative = library_relative_path(library);
                if (!relative) continue;
                std::string file = (libraries / *relative).string();
                if (!path_exists(file)) continue;
                if (std::find(info.library_paths.begin(), info.library_paths.end(), file) == info.library_paths.end())
                    info.library_paths.push_back(file);
            }
        }
        if (!own) {
            const std::string* parent_id = text_member(*document, "id");
            if (!info.client_jar && parent_id && files::is_plain_name(*parent_id)) {
                auto candidate = versions / *parent_id / (*parent_id + ".jar");
                if (path_exists(candidate)) info.client_jar = candidate.string();
            }
        } else {
            auto by_id = version_dir / (info.version_id + ".jar");
            auto by_name = version_dir / (name + ".jar");
            if (files::is_plain_name(info.version_id) && path_exists(by_id))
                info.client_jar = by_id.string();
            else if (path_exists(by_name))
                info.client_jar = by_name.string();
        }
        if (const Json* index = object_member(*document, "assetIndex")) {
            if (const std::string* id = text_member(*index, "id"))
                if (own || info.asset_index == "legacy") info.asset_index = *id;
        }
    }

    auto own_natives = version_dir / "natives";
    if (path_exists(own_natives)) info.native_dirs.push_back(own_natives.string());
    if (parent_name) {
        auto parent_natives = versions / *parent_name / "natives";
        if (path_exists(parent_natives)) info.native_dirs.push_back(parent_natives.string());
    }
    info.java_library_path = info.native_dirs.empty() ? own_natives.string() : join(info.native_dirs, ":");

    if (const std::string* main_class = text_member(info.document, "mainClass"))
        info.main_class = *main_class;
    else if (const std::string* parent_main = info.parent_document ? text_member(*info.parent_document, "mainClass") : nullptr)
        info.main_class = *parent_main;
    else
        info.main_class = "net.minecraft.client.main.Main";

    if (auto it = info.document.find("libraries"); it != info.document.end() && it->is_array()) {
        for (const Json& library : *it) {
            const std::string* library_name = text_member(library, "name");
            if (library_name && (library_name->find("net.neoforged") != std::string::npos ||
                                 library_name->find("net.minecraftforge") != std::string::npos)) {
                info.forge_like = true;
                break;
            }
        }
    }

    std::vector<std::string> class_path;
    if (info.client_jar && !info.forge_like) class_path.push_back(*info.client_jar);
    class_path.insert(class_path.end(), info.library_paths.begin(), info.library_paths.end());
    info.class_path = join(class_path, ":");
    return info;
}

}  // namespace orvel::launch
