#include "launch/launch_arguments.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "auth/token_claims.h"
#include "launch/offline_identity.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "version/rules.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

// How the launcher names itself to the game (${launcher_name}, ${launcher_version}, the brand
// properties), which shows it in crash reports and tells servers.
constexpr const char* LAUNCHER_NAME = "Orvel";
constexpr const char* LAUNCHER_VERSION = "0.1.0";

// arguments.<kind> of a document when it is an array.
const Json* arguments_array(const Json& document, const char* kind) {
    const Json* arguments = object_member(document, "arguments");
    if (!arguments) return nullptr;
    const Json* array = member(*arguments, kind);
    return array && array->is_array() ? array : nullptr;
}

// A minecraftArguments string cut at every single space (empty pieces kept).
std::vector<std::string> split_legacy(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(' ', start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

void append_values(const Json& value, const Placeholders& values, std::vector<std::string>& out) {
    if (value.is_string()) {
        out.push_back(substitute(value.get<std::string>(), values));
    } else if (value.is_array()) {
        for (const Json& element : value)
            if (element.is_string()) out.push_back(substitute(element.get<std::string>(), values));
    }
}

std::string utf8_or_empty(const fs::path& path) {
    std::string text = path.string();
    return is_valid_utf8(text) ? text : std::string();
}

}  // namespace

LaunchIdentity make_identity(const std::string& player_name, const AppConfig& config) {
    LaunchIdentity identity;
    identity.player_name = player_name;
    identity.player_uuid = config.ms_uuid ? *config.ms_uuid : offline_uuid(player_name);
    if (config.ms_access_token) {
        identity.access_token = *config.ms_access_token;
        identity.token_is_secret = true;
        identity.xuid = auth::xuid_of_minecraft_token(identity.access_token).value_or("");
    } else {
        identity.access_token = identity.player_uuid;
    }
    return identity;
}

Placeholders launch_placeholders(const LaunchVersionInfo& info, const LaunchIdentity& identity, const fs::path& game_dir,
                                 bool legacy) {
    std::string assets = (game_dir / "assets").string();
    return {
        {"${auth_player_name}", identity.player_name},
        {"${version_name}", legacy ? info.version_name : info.version_id},
        {"${game_directory}", info.version_dir.string()},
        {"${assets_root}", assets},
        {"${game_assets}", info.game_assets},
        {"${asset_index}", info.asset_index},
        {"${assets_index_name}", info.asset_index},
        {"${asset_index_name}", info.asset_index},
        {"${auth_uuid}", identity.player_uuid},
        {"${auth_access_token}", identity.access_token},
        // The session id of the versions before 1.6 and of the legacy login.
        {"${auth_session}", "token:" + identity.access_token + ":" + identity.player_uuid},
        {"${user_type}", "msa"},
        {"${version_type}", info.version_type},
        {"${auth_xuid}", identity.xuid},
        // The id of a launcher registered with the game's makers, which this one has none of.
        {"${clientid}", ""},
        // The game reads these as JSON (Gson) before it has a crash reporter: an unfilled text ends
        // it at once. No account properties are passed, signed in or not.
        {"${user_properties}", "{}"},
        {"${profile_properties}", "{}"},
        {"${natives_directory}", info.java_library_path},
        {"${classpath}", info.class_path},
        {"${library_directory}", utf8_or_empty(game_dir / "libraries")},
        {"${classpath_separator}", ":"},
        {"${launcher_name}", LAUNCHER_NAME},
        {"${launcher_version}", LAUNCHER_VERSION},
    };
}

// One pass over the text: an inserted value is never read again, so a folder, version or player name
// holding "${auth_access_token}" stays that text instead of carrying the token into a name the game
// shows and writes into its logs and crash reports.
std::string substitute(std::string text, const Placeholders& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find("${", at);
        if (start == std::string::npos) break;
        out.append(text, at, start - at);
        const std::string_view rest = std::string_view(text).substr(start);
        const auto hit = std::find_if(values.begin(), values.end(),
                                      [&](const auto& value) { return rest.starts_with(value.first); });
        if (hit == values.end()) {
            out.append("${");
            at = start + 2;
        } else {
            out.append(hit->second);
            at = start + hit->first.size();
        }
    }
    out.append(text, std::min(at, text.size()));
    return out;
}

bool game_argument_allowed(const Json* rules) { return version::rules_allow(rules); }

bool jvm_argument_allowed(const Json& rules) {
    if (!rules.is_array()) return false;
    for (const Json& rule : rules) {
        const std::string* action = text_member(rule, "action");
        if (action == nullptr || *action != "allow") continue;
        const Json* os = member(rule, "os");
        const std::string* name = os ? text_member(*os, "name") : nullptr;
        const std::string* arch = os ? text_member(*os, "arch") : nullptr;
        bool name_fits = name == nullptr || name->empty() || *name == version::RULE_OS_NAME;
        bool arch_fits = arch == nullptr || arch->empty() || *arch == version::RULE_ARCH;
        if (name_fits && arch_fits) return true;
    }
    return false;
}

std::vector<std::string> collect_rule_arguments(const Json& array, const Placeholders& values) {
    std::vector<std::string> out;
    auto empty_id = [&](std::size_t at) {
        if (at >= array.size() || !array[at].is_string()) return false;
        const std::string& text = array[at].get_ref<const std::string&>();
        return (text == "${auth_xuid}" || text == "${clientid}") && substitute(text, values).empty();
    };
    for (std::size_t i = 0; i < array.size(); ++i) {
        const Json& element = array[i];
        if (element.is_string() && element.get_ref<const std::string&>().starts_with("--") && empty_id(i + 1)) {
            ++i;
            continue;
        }
        if (element.is_string()) {
            out.push_back(substitute(element.get<std::string>(), values));
        } else if (element.is_object()) {
            const Json* rules = member(element, "rules");
            if (!game_argument_allowed(rules && rules->is_array() ? rules : nullptr)) continue;
            if (const Json* value = member(element, "value")) append_values(*value, values, out);
        }
    }
    return out;
}

std::vector<std::string> build_game_arguments(const LaunchVersionInfo& info, const LaunchIdentity& identity,
                                              const fs::path& game_dir, Diagnostics& log) {
    std::vector<std::string> args;
    const Json& document = info.merged;
    if (const std::string* legacy = text_member(document, "minecraftArguments")) {
        log.say("使用 minecraftArguments 字符串格式\n");
        // Cut before replacing: the game folder holds a space on macOS ("Application Support"), and
        // a path cut in two would give the game a wrong folder and a stray argument.
        auto values = launch_placeholders(info, identity, game_dir, true);
        for (auto& piece : split_legacy(*legacy)) args.push_back(substitute(std::move(piece), values));
    }
    // A document that stands on another carries its parent's game arguments followed by its own.
    if (const Json* game = arguments_array(document, "game")) {
        log.say_line(fmt::format("使用 arguments.game 数组格式 (元素数量: {})", game->size()));
        auto more = collect_rule_arguments(*game, launch_placeholders(info, identity, game_dir, false));
        args.insert(args.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (args.empty()) {
        log.say("使用默认 game_args\n");
        args = {"--username",  identity.player_name,
                "--version",   info.version_name,
                "--gameDir",   info.version_dir.string(),
                "--assetsDir", (game_dir / "assets").string(),
                "--assetIndex", info.asset_index,
                "--uuid",      identity.player_uuid,
                "--accessToken", identity.access_token,
                "--userType",  "msa",
                "--lang",      "zh_cn",
                "--narration", "off"};
    }
    return args;
}

std::vector<std::string> build_jvm_arguments(const LaunchVersionInfo& info, const LaunchIdentity& identity,
                                             const fs::path& game_dir, std::uint32_t memory_mb,
                                             const std::string& java_args) {
    const Placeholders values = launch_placeholders(info, identity, game_dir, false);
    const std::string memory = fmt::format("-Xmx{}M", memory_mb);
    std::vector<std::string> args;
    bool memory_placed = false;
    if (const Json* jvm = arguments_array(info.merged, "jvm"); jvm && !jvm->empty()) {
        for (const Json& element : *jvm) {
            if (element.is_string()) {
                std::string arg = substitute(element.get<std::string>(), values);
                if (arg.starts_with("-Xmx")) {
                    args.push_back(memory);
                    memory_placed = true;
                } else {
                    args.push_back(std::move(arg));
                }
            } else if (element.is_object()) {
                const Json* rules = member(element, "rules");
                if (rules && rules->is_array() && !jvm_argument_allowed(*rules)) continue;
                if (const Json* value = member(element, "value")) append_values(*value, values, args);
            }
        }
    }
    auto has = [&](std::string_view prefix) {
        return std::any_of(args.begin(), args.end(), [&](const std::string& arg) { return arg.starts_with(prefix); });
    };
    // Documents of older versions name no JVM arguments, and a loader's own may not name the natives.
    if (!has("-Djava.library.path=")) args.insert(args.begin(), "-Djava.library.path=" + info.java_library_path);
    if (!memory_placed) args.push_back(memory);
    // The game's own arguments name the launcher from 1.13 on; older documents, and a loader's that
    // stands on them, do not. Never a second time, nor beside the player's own.
    std::vector<std::string> own = split_space(java_args);
    auto given = [&](std::string_view prefix) {
        return has(prefix) || std::any_of(own.begin(), own.end(), [&](const std::string& arg) { return arg.starts_with(prefix); });
    };
    if (!given("-Dminecraft.launcher.brand=")) args.push_back(std::string("-Dminecraft.launcher.brand=") + LAUNCHER_NAME);
    if (!given("-Dminecraft.launcher.version=")) args.push_back(std::string("-Dminecraft.launcher.version=") + LAUNCHER_VERSION);
    // A chat line can make a client of 1.7 to 1.18 load code from anywhere through its logging
    // (CVE-2021-44228). The property ends that from log4j 2.10 on; for an older log4j the logging
    // configuration does, the game's own or, where the chain has none, the launcher's (log4j_guard.h).
    if (!has("-Dlog4j2.formatMsgNoLookups=")) args.push_back("-Dlog4j2.formatMsgNoLookups=true");
    if (info.logging) args.push_back(info.logging->argument);
    for (auto& piece : own) args.push_back(std::move(piece));
    return args;
}

std::vector<std::string> build_command_line(const std::string& java, const std::vector<std::string>& jvm_args,
                                            const LaunchVersionInfo& info, const std::vector<std::string>& game_args) {
    std::vector<std::string> argv{java};
    argv.insert(argv.end(), jvm_args.begin(), jvm_args.end());
    bool passes_class_path = false;
    for (std::size_t i = 0; i + 1 < jvm_args.size(); ++i)
        if (jvm_args[i] == "-cp") passes_class_path = true;
    if (!passes_class_path) {
        argv.push_back("-cp");
        argv.push_back(info.class_path);
    }
    argv.push_back(info.main_class);
    argv.insert(argv.end(), game_args.begin(), game_args.end());
    return argv;
}

void write_launch_options(const fs::path& game_dir, const fs::path& version_dir, const std::string& version_id,
                          Diagnostics& log) {
    const std::string content = fmt::format(
        "tutorialStep:none\nversion:{}\nlang:zh_cn\nlauncher_name:Orvel\nlauncher_version:0.1.0\n", version_id);
    auto write_once = [&](const fs::path& folder, const char* failure) {
        auto path = folder / "options.txt";
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec))) return;
        fs::create_directories(folder, ec);
        if (auto written = files::write_atomic(path, content); !written)
            log.say_line(fmt::format(fmt::runtime(failure), written.error().message));
    };
    write_once(game_dir, "写入全局 options.txt 失败: {}");
    write_once(version_dir, "写入版本 options.txt 失败: {}");
}

}  // namespace orvel::launch
