#include "core/app_config.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json_describe.h"

namespace orvel {

std::string default_language() { return "auto"; }

std::map<std::string, bool> default_sidebar_visible() {
    return {{"home", true},  {"version", true}, {"download", true},     {"terracotta", true},
            {"music", true}, {"ai", true},      {"pluginCenter", true}, {"settings", true}};
}

std::string default_ai_model() { return "deepseek-chat"; }

std::string default_ai_base_url() { return "https://api.deepseek.com"; }

std::string default_ai_provider() { return "deepseek"; }

AppConfig AppConfig::fresh() { return AppConfig{}; }

std::optional<std::string> secret_value(const AppConfig& config, std::string_view key) {
    const std::optional<std::string>* held = nullptr;
    if (key == "ms_refresh_token") held = &config.ms_refresh_token;
    if (key == "ms_access_token") held = &config.ms_access_token;
    if (key == "curseforge_api_key") held = &config.curseforge_api_key;
    if (key == "ai_api_key") {
        if (config.ai_api_key.empty()) return std::nullopt;
        return config.ai_api_key;
    }
    if (held == nullptr || !*held || (*held)->empty()) return std::nullopt;
    return **held;
}

void set_secret(AppConfig& config, std::string_view key, std::string value) {
    if (key == "ms_refresh_token") config.ms_refresh_token = std::move(value);
    if (key == "ms_access_token") config.ms_access_token = std::move(value);
    if (key == "curseforge_api_key") config.curseforge_api_key = std::move(value);
    if (key == "ai_api_key") config.ai_api_key = std::move(value);
}

namespace {

tl::unexpected<Error> wrong_type(std::string_view key, std::string_view expected, const Json& found) {
    return fail(fmt::format("设置字段 `{}` 的值无效: 应为{}，实际为{}", key, expected, describe_json(found)));
}

using FieldReader = std::function<Result<void>(AppConfig&, const Json&, std::string_view key)>;

FieldReader text_field(std::string AppConfig::*member) {
    return [member](AppConfig& c, const Json& v, std::string_view key) -> Result<void> {
        if (!v.is_string()) return wrong_type(key, "文本", v);
        c.*member = v.get<std::string>();
        return {};
    };
}

FieldReader optional_text_field(std::optional<std::string> AppConfig::*member) {
    return [member](AppConfig& c, const Json& v, std::string_view key) -> Result<void> {
        if (v.is_null()) {
            c.*member = std::nullopt;
        } else if (v.is_string()) {
            c.*member = v.get<std::string>();
        } else {
            return wrong_type(key, "文本或 null", v);
        }
        return {};
    };
}

FieldReader bool_field(bool AppConfig::*member) {
    return [member](AppConfig& c, const Json& v, std::string_view key) -> Result<void> {
        if (!v.is_boolean()) return wrong_type(key, "布尔值", v);
        c.*member = v.get<bool>();
        return {};
    };
}

Result<void> read_max_memory(AppConfig& c, const Json& v, std::string_view key) {
    auto n = as_whole_u32(v);
    if (!n) return wrong_type(key, " 0 到 4294967295 的整数", v);
    c.max_memory = *n;
    return {};
}

Result<void> read_sidebar(AppConfig& c, const Json& v, std::string_view key) {
    if (!v.is_object()) return wrong_type(key, "各值均为布尔值的对象", v);
    std::map<std::string, bool> entries;
    for (const auto& [entry, shown] : v.items()) {
        if (!shown.is_boolean())
            return fail(fmt::format("设置字段 `{}` 的值无效: 项 `{}` 应为布尔值，实际为{}", key, entry,
                                    describe_json(shown)));
        entries[entry] = shown.get<bool>();
    }
    c.sidebar_visible = std::move(entries);
    return {};
}

struct Field {
    std::string_view key;
    FieldReader read;
    bool required = false;
};

const std::vector<Field>& fields() {
    static const std::vector<Field> table = {
        {"username", text_field(&AppConfig::username), true},
        {"java_path", optional_text_field(&AppConfig::java_path)},
        {"max_memory", read_max_memory, true},
        {"use_rosetta", bool_field(&AppConfig::use_rosetta), true},
        {"game_dir", optional_text_field(&AppConfig::game_dir)},
        {"ms_refresh_token", optional_text_field(&AppConfig::ms_refresh_token)},
        {"ms_access_token", optional_text_field(&AppConfig::ms_access_token)},
        {"ms_uuid", optional_text_field(&AppConfig::ms_uuid)},
        {"ms_username", optional_text_field(&AppConfig::ms_username)},
        {"curseforge_api_key", optional_text_field(&AppConfig::curseforge_api_key)},
        {"language", text_field(&AppConfig::language)},
        {"ai_enabled", bool_field(&AppConfig::ai_enabled)},
        {"ai_base_url", text_field(&AppConfig::ai_base_url)},
        {"ai_api_key", text_field(&AppConfig::ai_api_key)},
        {"ai_model", text_field(&AppConfig::ai_model)},
        {"ai_provider", text_field(&AppConfig::ai_provider)},
        {"last_seen_version", text_field(&AppConfig::last_seen_version)},
        {"auto_update", bool_field(&AppConfig::auto_update)},
        {"auto_download_update", bool_field(&AppConfig::auto_download_update)},
        {"auto_restart_update", bool_field(&AppConfig::auto_restart_update)},
        {"java_args", text_field(&AppConfig::java_args)},
        {"sidebar_visible", read_sidebar},
        {"theme_color", optional_text_field(&AppConfig::theme_color)},
    };
    return table;
}

// Which keys each JSON form carries, beside the ones every form has.
enum class Form { file, page };

void put_optional(Json& out, const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
}

Json config_to_json(const AppConfig& c, Form form) {
    Json out = Json::object();
    out["username"] = c.username;
    out["java_path"] = json_or_null(c.java_path);
    out["max_memory"] = c.max_memory;
    out["use_rosetta"] = c.use_rosetta;
    out["game_dir"] = json_or_null(c.game_dir);
    put_optional(out, "ms_uuid", c.ms_uuid);
    put_optional(out, "ms_username", c.ms_username);
    if (form == Form::page) out["curseforge_api_key_stored"] = secret_value(c, "curseforge_api_key").has_value();
    out["language"] = c.language;
    out["ai_enabled"] = c.ai_enabled;
    out["ai_base_url"] = c.ai_base_url;
    if (form == Form::page) out["ai_api_key"] = c.ai_api_key;
    out["ai_model"] = c.ai_model;
    out["ai_provider"] = c.ai_provider;
    out["last_seen_version"] = c.last_seen_version;
    out["auto_update"] = c.auto_update;
    out["auto_download_update"] = c.auto_download_update;
    out["auto_restart_update"] = c.auto_restart_update;
    out["java_args"] = c.java_args;
    Json sidebar = Json::object();
    for (const auto& [entry, shown] : c.sidebar_visible) sidebar[entry] = shown;
    out["sidebar_visible"] = std::move(sidebar);
    put_optional(out, "theme_color", c.theme_color);
    return out;
}

}  // namespace

Result<AppConfig> config_from_json(const Json& value) {
    if (!value.is_object()) return fail(fmt::format("设置应为 JSON 对象，实际为{}", describe_json(value)));
    AppConfig config;
    std::set<std::string_view> seen;
    for (const auto& [key, item] : value.items()) {
        for (const auto& field : fields()) {
            if (field.key != key) continue;
            ORVEL_CHECK(field.read(config, item, field.key));
            seen.insert(field.key);
            break;
        }
    }
    for (const auto& field : fields())
        if (field.required && !seen.count(field.key)) return fail(fmt::format("设置缺少必需字段 `{}`", field.key));
    return config;
}

Result<AppConfig> config_from_json_text(std::string_view text) {
    // A field of the record given twice fails the read; a key repeated inside a field's value (the
    // sidebar map) keeps its last value, as it would from the page.
    ORVEL_TRY(value, parse_json_strict(text, DuplicateKeys::top_level));
    return config_from_json(value);
}

Json config_to_page_json(const AppConfig& config) { return config_to_json(config, Form::page); }

std::string render_config_file(const AppConfig& config, const std::set<std::string>& cleared) {
    Json out = config_to_json(config, Form::file);
    if (!cleared.empty()) out[CLEARED_RECORD] = Json(cleared);
    return dump_pretty(out);
}

std::set<std::string> cleared_in_file(std::string_view text) {
    std::set<std::string> cleared;
    auto doc = parse_json(text);
    if (!doc || !doc->is_object()) return cleared;
    const Json* record = member(*doc, CLEARED_RECORD);
    if (record == nullptr || !record->is_array()) return cleared;
    for (const auto& item : *record)
        if (item.is_string() && std::ranges::find(CLEARED_RECORD_KEYS, item.get<std::string>()) != CLEARED_RECORD_KEYS.end())
            cleared.insert(item.get<std::string>());
    return cleared;
}

}  // namespace orvel
