#include "launch/launch_version.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "launch/java_discovery.h"
#include "launch/log4j_guard.h"
#include "platform/fs.h"
#include "platform/maven.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/chain.h"
#include "version/document_checks.h"
#include "version/library_place.h"
#include "version/merge.h"
#include "version/paths.h"
#include "version/rules.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

// Forge's module-path bootstrap (1.17 and later) puts the game's jar together itself and is told by
// -DignoreList to pass over a client file on the class path; every other main class (the game's own,
// Fabric's, launchwrapper's, the later Forge and NeoForge starters) finds the game on the class path.
constexpr std::string_view MODULE_BOOTSTRAP = "cpw.mods.bootstraplauncher.BootstrapLauncher";

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

// Whether one of the texts the game gets (the minecraftArguments string, the arguments.game strings
// and values) holds `placeholder`.
bool game_arguments_use(const Json& document, std::string_view placeholder) {
    if (const std::string* legacy = text_member(document, "minecraftArguments"))
        if (legacy->find(placeholder) != std::string::npos) return true;
    const Json* arguments = object_member(document, "arguments");
    const Json* game = arguments ? array_member(*arguments, "game") : nullptr;
    if (game == nullptr) return false;
    std::string text = dump_compact(*game);
    return text.find(placeholder) != std::string::npos;
}

// Where a version whose index asks for it finds its assets under their own names: "virtual" indexes
// (1.6 to 1.7) in assets/virtual/<id>, "map_to_resources" ones (before 1.6) in the game's own
// resources folder; the installation copied the objects there. Only the index's two flags are read:
// its object list is passed over, not built.
std::string game_assets_for(const fs::path& game_dir, const fs::path& version_dir, const std::string& index_id,
                            const fs::path& index_file) {
    const fs::path assets = game_dir / "assets";
    auto text = files::read_text(index_file);
    if (!text) return assets.string();
    Json flags = Json::parse(
        *text,
        [](int depth, Json::parse_event_t event, Json& parsed) {
            return !(depth == 1 && event == Json::parse_event_t::key && parsed == "objects");
        },
        false);
    if (flags.is_discarded() || !flags.is_object()) return assets.string();
    auto flag = [&](const char* key) { return flags.contains(key) && flags[key].is_boolean() && flags[key].get<bool>(); };
    if (flag("map_to_resources")) return (version_dir / "resources").string();
    if (flag("virtual")) return (assets / "virtual" / index_id).string();
    return assets.string();
}

std::optional<LoggingConfig> logging_of(const Json& merged, const fs::path& game_dir) {
    const fs::path configs = game_dir / "assets" / "log_configs";
    if (const Json* client = version::client_logging(merged)) {
        const std::string& id = *text_member(*object_member(*client, "file"), "id");
        if (files::is_plain_name(id)) {
            LoggingConfig config;
            config.file = configs / id;
            config.argument = replace_all(*text_member(*client, "argument"), "${path}", config.file.string());
            return config;
        }
    }
    // No configuration of the game's reaches a log4j that the lookup property cannot switch off.
    if (!version::lookups_need_configuration(merged)) return std::nullopt;
    LoggingConfig own;
    own.file = configs / OWN_LOGGING_ID;
    own.argument = "-Dlog4j.configurationFile=" + own.file.string();
    own.launchers_own = true;
    return own;
}

}  // namespace

std::uint32_t java_needed(const version::VersionChain& chain) {
    if (const Json* java = object_member(chain.merged, "javaVersion"))
        if (auto major = whole_member(*java, "majorVersion"); major && *major > 0 && *major < 1000)
            return static_cast<std::uint32_t>(*major);
    // Documents written before Java versions were named: the game version at the bottom decides.
    return required_java(chain.game_version);
}

namespace {

// The asset index: assetIndex.id, else the older `assets` name, else "legacy"; and where the game
// reads its assets from.
void read_asset_index(LaunchVersionInfo& info, const fs::path& game_dir) {
    const Json& merged = info.merged;
    info.asset_index = "legacy";
    if (const Json* index = object_member(merged, "assetIndex"); index && text_member(*index, "id")) {
        info.asset_index = *text_member(*index, "id");
        info.asset_index_named = true;
    } else if (const std::string* assets = text_member(merged, "assets")) {
        info.asset_index = *assets;
        info.asset_index_named = true;
    }
    const bool index_name_plain = files::is_plain_name(info.asset_index);
    const fs::path assets_root = game_dir / "assets";
    info.asset_index_file = assets_root / "indexes" / ((index_name_plain ? info.asset_index : "legacy") + ".json");
    info.game_assets = assets_root.string();
    if (index_name_plain && game_arguments_use(merged, "${game_assets}"))
        info.game_assets = game_assets_for(game_dir, info.version_dir, info.asset_index, info.asset_index_file);
}

// Libraries: the merged list (the child's first), each entry this system's rules allow, each library
// once by what it is whatever its version, at the place the installation fetched it to. Legacy
// natives entries carry archives to unpack, not jars for the class path.
void read_libraries(LaunchVersionInfo& info, const fs::path& game_dir) {
    const Json* listed = array_member(info.merged, "libraries");
    if (listed == nullptr) return;
    const fs::path libraries = game_dir / "libraries";
    std::set<std::string> taken;
    for (const Json& library : *listed) {
        if (!library.is_object() || !version::entry_allowed_here(library)) continue;
        if (member(library, "natives") != nullptr) {
            const Json* downloads = object_member(library, "downloads");
            const Json* classifiers = downloads ? object_member(*downloads, "classifiers") : nullptr;
            const Json* archive = classifiers ? object_member(*classifiers, std::string(version::NATIVES_CLASSIFIER).c_str()) : nullptr;
            const std::string* path = archive ? text_member(*archive, "path") : nullptr;
            if (path == nullptr) continue;
            if (auto place = version::place_of_path(*path, ""); place.kind == version::LibraryPlace::Kind::inside) {
                fs::path file = libraries / place.path;
                if (std::find(info.native_archives.begin(), info.native_archives.end(), file) == info.native_archives.end())
                    info.native_archives.push_back(file);
            }
            continue;
        }
        auto relative = version::library_relative_path(library);
        if (!relative) continue;
        std::string identity = version::library_identity(library);
        if (identity.empty()) identity = *relative;
        if (!taken.insert(identity).second) continue;
        std::string file = (libraries / *relative).string();
        if (std::find(info.library_paths.begin(), info.library_paths.end(), file) == info.library_paths.end())
            info.library_paths.push_back(file);
    }
}

// The client file: the version's own (by its id, then by its folder name), then the one its `jar`
// names, then each parent's. When none is there, the version's own folder is where it is fetched.
void find_client_file(LaunchVersionInfo& info, const fs::path& game_dir) {
    const fs::path& version_dir = info.version_dir;
    std::vector<fs::path> candidates;
    if (files::is_plain_name(info.version_id)) candidates.push_back(version_dir / (info.version_id + ".jar"));
    candidates.push_back(version_dir / (info.version_name + ".jar"));
    if (const std::string* jar = text_member(info.merged, "jar"); jar && files::is_plain_name(*jar))
        candidates.push_back(version::version_folder(game_dir, *jar) / (*jar + ".jar"));
    for (const auto& parent : info.parents) candidates.push_back(version::version_folder(game_dir, parent) / (parent + ".jar"));
    for (const auto& candidate : candidates) {
        if (path_exists(candidate)) {
            info.client_jar = candidate.string();
            break;
        }
    }
    info.client_target = version_dir / (info.version_name + ".jar");
}

// Natives folders: the version's own, then each parent's, those that exist.
void find_natives(LaunchVersionInfo& info, const fs::path& game_dir) {
    auto own_natives = info.version_dir / "natives";
    if (path_exists(own_natives)) info.native_dirs.push_back(own_natives.string());
    for (const auto& parent : info.parents) {
        auto parent_natives = version::version_folder(game_dir, parent) / "natives";
        if (path_exists(parent_natives)) info.native_dirs.push_back(parent_natives.string());
    }
    info.java_library_path = info.native_dirs.empty() ? own_natives.string() : join(info.native_dirs, ":");
}

}  // namespace

Result<LaunchVersionInfo> load_launch_version(const fs::path& game_dir, const std::string& name, Diagnostics& log) {
    const fs::path document = version::document_path(game_dir, name);
    log.say_line("json_path: " + debug_quoted(document.string()));
    auto chain = version::read_version_chain(game_dir, name);
    if (!chain) {
        if (!files::is_plain_name(name) || !path_exists(document)) log.say("版本 JSON 不存在\n");
        return tl::unexpected(chain.error());
    }
    if (chain->fault) return fail(chain->fault->message);
    ORVEL_CHECK(version::check_launch_document(chain->merged, name));

    LaunchVersionInfo info;
    info.version_name = name;
    info.version_dir = version::version_folder(game_dir, name);
    info.document = std::move(chain->document);
    info.parents = chain->parents;
    info.java_major = java_needed(*chain);
    info.merged = std::move(chain->merged);
    const Json& merged = info.merged;
    if (const std::string* inherits = text_member(info.document, "inheritsFrom")) info.inherits_from = *inherits;
    info.version_id = text_member(info.document, "id") ? *text_member(info.document, "id") : name;
    info.version_type = text_member(merged, "type") ? *text_member(merged, "type") : "release";
    info.main_class = text_member(merged, "mainClass") ? *text_member(merged, "mainClass") : "net.minecraft.client.main.Main";
    info.client_on_class_path = info.main_class != MODULE_BOOTSTRAP;

    read_asset_index(info, game_dir);
    read_libraries(info, game_dir);
    find_client_file(info, game_dir);
    find_natives(info, game_dir);
    info.logging = logging_of(merged, game_dir);

    std::vector<std::string> class_path;
    if (info.client_on_class_path) class_path.push_back(info.client_jar ? *info.client_jar : info.client_target.string());
    class_path.insert(class_path.end(), info.library_paths.begin(), info.library_paths.end());
    info.class_path = join(class_path, ":");
    return info;
}

}  // namespace orvel::launch
