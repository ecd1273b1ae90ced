#pragma once
// The settings record. Field order is the key order of orvel_config.json and of every JSON form.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvel {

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
    std::string language = "auto";
    bool ai_enabled = false;
    std::string ai_base_url;  // default_ai_base_url()
    std::string ai_api_key;   // secret
    std::string ai_model;     // default_ai_model()
    std::string ai_provider;  // default_ai_provider()
    std::string last_seen_version;
    bool auto_update = true;
    bool auto_download_update = true;
    bool auto_restart_update = false;
    std::string java_args;
    std::map<std::string, bool> sidebar_visible;  // default_sidebar_visible()
    std::optional<std::string> theme_color;

    // The record of a first start: every field at its fresh value.
    static AppConfig fresh();
};

}  // namespace orvel
