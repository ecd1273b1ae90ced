#pragma once
// The two argument lists of the game's command line (JVM and game), built from the version
// documents, the player's identity and the launch settings; and the options file of a first launch.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launch/launch_version.h"
#include "core/app_config.h"
#include "platform/diagnostics.h"
#include "platform/json.h"

namespace orvel::launch {

struct LaunchIdentity {
    std::string player_name;
    std::string player_uuid;
    std::string access_token;
    std::string user_type = "msa";
    std::string xuid;  // the Xbox user id the stored sign-in's token carries; empty offline
    // The token is the stored Microsoft one (a secret to mask), not the offline id.
    bool token_is_secret = false;
};

// The stored Microsoft id and token, each on its own when present, else the offline identity.
LaunchIdentity make_identity(const std::string& player_name, const AppConfig& config);

// The replacements of placeholders. `substitute` replaces each placeholder of a text in one pass;
// the values it inserts are taken as they are, never searched for placeholders again.
using Placeholders = std::vector<std::pair<std::string, std::string>>;
// Every placeholder the game's documents use, one table for game and JVM arguments alike. `legacy`:
// for a minecraftArguments string, where ${version_name} is the folder name.
Placeholders launch_placeholders(const LaunchVersionInfo& info, const LaunchIdentity& identity,
                                 const std::filesystem::path& game_dir, bool legacy);
std::string substitute(std::string text, const Placeholders& values);

// Whether a rule-guarded game argument applies (its `rules` array, or none).
bool game_argument_allowed(const Json* rules);
// Whether a rule-guarded JVM argument applies.
bool jvm_argument_allowed(const Json& rules);

// One arguments.game array walked: strings and the values of applying rule objects, substituted. An
// option whose value is ${auth_xuid} or ${clientid} is left out with it when that value is empty:
// the game has a default for both, and an empty one is no id.
std::vector<std::string> collect_rule_arguments(const Json& array, const Placeholders& values);

// The merged document's minecraftArguments string, then its arguments.game entries (a document that
// stands on another carries its parent's followed by its own); the defaults when neither gives any.
std::vector<std::string> build_game_arguments(const LaunchVersionInfo& info, const LaunchIdentity& identity,
                                              const std::filesystem::path& game_dir, Diagnostics& log);

// The merged document's arguments.jvm with the memory, the natives folder where the document names
// none, the log4j lookups switched off, the game's logging configuration, then the player's own.
std::vector<std::string> build_jvm_arguments(const LaunchVersionInfo& info, const LaunchIdentity& identity,
                                             const std::filesystem::path& game_dir, std::uint32_t memory_mb,
                                             const std::string& java_args);

// java, the JVM arguments, "-cp" and the class path (unless the JVM arguments already pass "-cp"),
// the main class, the game arguments.
std::vector<std::string> build_command_line(const std::string& java, const std::vector<std::string>& jvm_args,
                                            const LaunchVersionInfo& info, const std::vector<std::string>& game_args);

// options.txt in the game folder and in the version folder, each only where none exists yet.
void write_launch_options(const std::filesystem::path& game_dir, const std::filesystem::path& version_dir,
                          const std::string& version_id, Diagnostics& log);

}  // namespace orvel::launch
