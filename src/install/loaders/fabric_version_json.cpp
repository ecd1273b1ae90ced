#include "install/loaders/fabric_version_json.h"

#include <utility>

#include <fmt/format.h>

#include "platform/fs.h"
#include "version/paths.h"

namespace orvel::install {

namespace {

// The document's member `key`, created as null when missing.
SortedJson& ensured_member(SortedJson& document, const char* key) {
    if (!document.contains(key)) document[key] = nullptr;
    return document[key];
}

SortedJson sorted_copy(const Json& value) { return SortedJson::parse(dump_compact(value)); }

// Appends the entries of `list` (an array, or null for none); how many it took.
std::size_t append_list(SortedJson& target, const Json* list) {
    if (list == nullptr) return 0;
    for (const auto& element : *list) target.push_back(sorted_copy(element));
    return list->size();
}

// Fabric's main class: the client's of a v1 profile (else its server's), or a v0 profile's one.
void set_main_class(SortedJson& document, const Json& meta, Diagnostics& log) {
    if (const Json* main_classes = object_member(meta, "mainClass")) {
        if (const std::string* client = text_member(*main_classes, "client")) {
            document["mainClass"] = *client;
            log.say(fmt::format("已设置 mainClass (v1 client): {}\n", *client));
        } else if (const std::string* server = text_member(*main_classes, "server")) {
            document["mainClass"] = *server;
            log.say(fmt::format("已设置 mainClass (v1 server): {}\n", *server));
        }
    } else if (const std::string* main_class = text_member(meta, "mainClass")) {
        document["mainClass"] = *main_class;
        log.say(fmt::format("已设置 mainClass (v0): {}\n", *main_class));
    } else {
        log.say("警告: 未找到 mainClass\n");
    }
}

// The intermediary mappings' and the loader's own entries, each unless the document has it already.
void add_own_libraries(SortedJson& document, const std::string& intermediary_coordinate,
                       const std::string& loader_coordinate, const std::string& fabric_maven, Diagnostics& log) {
    const std::pair<const std::string*, const char*> own_entries[] = {{&intermediary_coordinate, "intermediary"},
                                                                      {&loader_coordinate, "fabric-loader"}};
    for (const auto& [coordinate, label] : own_entries) {
        if (coordinate->empty()) continue;
        SortedJson& libraries = ensured_member(document, "libraries");
        if (!libraries.is_array()) continue;
        bool present = false;
        for (const auto& entry : libraries)
            if (entry.is_object() && entry.contains("name") && entry["name"] == *coordinate) present = true;
        if (present) continue;
        libraries.push_back({{"name", *coordinate}, {"url", fabric_maven + "/"}});
        log.say(fmt::format("已将 {} 加入 libraries: {}\n", label, *coordinate));
    }
}

// The profile's libraries: a v1 profile's client and common lists, or a v0 profile's one list.
void add_profile_libraries(SortedJson& document, const Json& meta, Diagnostics& log) {
    const Json* profile_libraries = member(meta, "libraries");
    if (profile_libraries != nullptr && profile_libraries->is_object()) {
        SortedJson& libraries = ensured_member(document, "libraries");
        if (libraries.is_array()) {
            std::size_t added = append_list(libraries, array_member(*profile_libraries, "client"));
            added += append_list(libraries, array_member(*profile_libraries, "common"));
            log.say(fmt::format("已添加 {} 个库 (v1 格式)\n", added));
        }
    } else if (profile_libraries != nullptr && profile_libraries->is_array()) {
        SortedJson& libraries = ensured_member(document, "libraries");
        if (libraries.is_array()) log.say(fmt::format("已添加 {} 个库 (v0 格式)\n", append_list(libraries, profile_libraries)));
    } else {
        log.say("警告: 未找到 libraries\n");
    }
}

// The profile's game and JVM arguments (a v1 profile's client ones), after the document's own.
void add_profile_arguments(SortedJson& document, const Json& meta, Diagnostics& log) {
    const Json* arguments = object_member(meta, "arguments");
    if (arguments == nullptr) return;
    // A game version before 1.13 has no arguments of its own: the loader's make them.
    if (!document.contains("arguments")) document["arguments"] = SortedJson::object();
    SortedJson& target = document["arguments"];
    if (!target.is_object()) return;
    const Json* source = object_member(*arguments, "client");
    if (source != nullptr) {
        log.say("arguments 为 v1 格式，使用 client 参数\n");
    } else {
        source = arguments;
        log.say("arguments 为 v0 格式\n");
    }
    if (source->empty()) return;
    for (const char* kind : {"game", "jvm"}) {
        const Json* list = array_member(*source, kind);
        if (list == nullptr) continue;
        if (target.contains(kind) && target[kind].is_array())
            append_list(target[kind], list);
        else
            target[kind] = sorted_copy(*list);
    }
}

}  // namespace

Result<void> modify_version_json_for_fabric(const std::filesystem::path& version_dir, const std::string& version_name,
                                            const Json& profile, const std::string& loader_coordinate,
                                            const std::string& fabric_maven, Diagnostics& log,
                                            const std::string& intermediary_coordinate) {
    const auto path = version::document_in(version_dir, version_name);
    ORVEL_TRY(text, files::read_text(path));
    ORVEL_TRY(document, parse_sorted_json(text));
    const Json* meta = object_member(profile, "launcherMeta");
    if (meta == nullptr) return fail("缺少 launcherMeta");
    // Documents that parse but are no object cannot take the members.
    if (!document.is_object()) return fail("版本 JSON 不是对象");

    std::string keys;
    const SortedJson sorted_meta = sorted_copy(*meta);
    for (const auto& key : sorted_meta.items()) keys += (keys.empty() ? "\"" : ", \"") + key.key() + "\"";
    log.say(fmt::format("launcherMeta keys: [{}]\n", keys));

    set_main_class(document, *meta, log);
    add_own_libraries(document, intermediary_coordinate, loader_coordinate, fabric_maven, log);
    add_profile_libraries(document, *meta, log);
    add_profile_arguments(document, *meta, log);

    ORVEL_CHECK(files::write_atomic(path, dump_pretty(document)));
    log.say(fmt::format("版本 JSON 已保存: {}\n", path.string()));
    return {};
}

}  // namespace orvel::install
