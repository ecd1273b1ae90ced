#pragma once
// The settings record. Field order is the key order of orvel_config.json and of every JSON form.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel {

// Defaults a fresh record and a settings text without the key share.
std::string default_language();                        // "auto"
std::map<std::string, bool> default_sidebar_visible();  // the eight sidebar entries, all shown
std::string default_ai_model();                        // "deepseek-chat"
std::string default_ai_base_url();                     // the DeepSeek API root, no trailing slash
std::string default_ai_provider();                     // "deepseek"

struct AppConfig {
    std::string username = "Player";
    std::optional<std::string> java_path;
    std::uint32_t max_memory = 2048;
    bool use_rosetta = false;
    std::optional<std::string> game_dir;
    std::optional<std::string> ms_refresh_token;  // secret
    std::optional<std::string> ms_access_token;   // secret
    std::optional<std::string> ms_uuid;
    std::optional<std::string> ms_username;
    std::optional<std::string> curseforge_api_key;  // secret
    std::string language = default_language();
    bool ai_enabled = false;
    std::string ai_base_url = default_ai_base_url();
    std::string ai_api_key;  // secret
    std::string ai_model = default_ai_model();
    std::string ai_provider = default_ai_provider();
    std::string last_seen_version;
    bool auto_update = true;
    bool auto_download_update = true;
    bool auto_restart_update = false;
    std::string java_args;
    std::map<std::string, bool> sidebar_visible = default_sidebar_visible();
    std::optional<std::string> theme_color;

    // The record of a first start: every field at its fresh value.
    static AppConfig fresh();

    bool operator==(const AppConfig&) const = default;
};

// The four secret keys, in the record's field order (the order the store is brought in line, which
// decides what a refusal part-way leaves behind). Their values live in the credential store, never in
// the settings file.
inline constexpr std::array<std::string_view, 4> SECRET_KEYS = {"ms_refresh_token", "ms_access_token",
                                                                "curseforge_api_key", "ai_api_key"};
// The two of them that belong to the stored sign-in, that is to the account `ms_uuid` names.
inline constexpr std::array<std::string_view, 2> SIGN_IN_TOKEN_KEYS = {"ms_refresh_token", "ms_access_token"};
// The two whose clearing the settings file records while no store could take it, so that the item is
// removed once one can and is never read back before. The sign-in tokens need no such record: the
// file's account (`ms_uuid`) says whose they are.
inline constexpr std::array<std::string_view, 2> CLEARED_RECORD_KEYS = {"curseforge_api_key", "ai_api_key"};
// The settings file's key of that record: a list of those key names, written only when not empty.
inline constexpr const char* CLEARED_RECORD = "pending_secret_removals";

// The secret's value as the store sees it: an empty text counts as none.
std::optional<std::string> secret_value(const AppConfig& config, std::string_view key);
// Sets a secret field from the store's item (`ai_api_key` keeps a text, the others an optional one).
void set_secret(AppConfig& config, std::string_view key, std::string value);

// Reads a record from a JSON object (the argument of save_config). Unknown keys are skipped;
// `username`, `max_memory` and `use_rosetta` are required; every other key may be missing and then
// takes its fresh value. The error names the field and what is wrong; no partial record is produced.
Result<AppConfig> config_from_json(const Json& value);
// The same from text (the settings file), where a key given twice also fails naming the field.
Result<AppConfig> config_from_json_text(std::string_view text);

// The record as the page gets it from get_config: every key in order, `java_path` and `game_dir` as
// null when absent, the optional ones only when present, `ai_api_key` always, the two Microsoft
// tokens and the CurseForge key never: in its place `curseforge_api_key_stored` says whether one is
// stored (save_config takes a typed key under `curseforge_api_key`).
Json config_to_page_json(const AppConfig& config);

// The settings file's text for the record: the always-keys and the present optional ones in order,
// no secret key, two-space indentation, non-ASCII written as is, no newline at the end; after them the
// record of `cleared` keys (CLEARED_RECORD) when there are any. Touches no store; writers use
// config_to_pretty_json (settings_file.h), which brings the store in line first.
std::string render_config_file(const AppConfig& config, const std::set<std::string>& cleared = {});
// The keys of CLEARED_RECORD_KEYS that a settings file's text records as cleared; none for a text that
// is no JSON object or holds no such record.
std::set<std::string> cleared_in_file(std::string_view text);

}  // namespace orvel
