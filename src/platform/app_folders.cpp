#include "platform/app_folders.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::app_folders {

namespace fs = std::filesystem;

EnvLookup process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    };
}

EnvLookup process_env_text() {
    return [](const char* name) -> std::optional<std::string> {
        auto value = process_env()(name);
        if (value && !is_valid_utf8(*value)) return std::nullopt;
        return value;
    };
}

#ifdef __APPLE__

std::optional<fs::path> application_folder(const EnvLookup& env) {
    auto home = env("HOME");
    if (!home) return std::nullopt;
    return fs::path(*home) / "Library" / "Application Support" / "Orvel";
}

std::optional<EarlierFolder> earlier_folder(const EnvLookup& env) {
    auto home = env("HOME");
    const fs::path to = default_game_folder(env);
    return EarlierFolder{.from = fs::path(home ? *home : std::string()) / ".minecraft",
                         .to = to,
                         .done_when_exists = to,
                         .emptied_parents = {}};
}

#else

std::optional<fs::path> application_folder(const EnvLookup& env) {
    // A relative XDG_DATA_HOME is meaningless (relative to what?) and is ignored, as other programs do.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / IDENTIFIER;
    if (auto home = env("HOME")) return fs::path(*home) / ".local" / "share" / IDENTIFIER;
    return std::nullopt;
}

std::optional<EarlierFolder> earlier_folder(const EnvLookup& env) {
    // Without HOME the earlier folder lay below whatever the working folder was: not ours to guess.
    auto home = env("HOME");
    if (!home) return std::nullopt;
    const fs::path library = fs::path(*home) / "Library";
    return EarlierFolder{.from = library / "Application Support" / "Orvel",
                         .to = data_folder(env),
                         .done_when_exists = default_game_folder(env),
                         .emptied_parents = {library / "Application Support", library}};
}

#endif

fs::path data_folder(const EnvLookup& env) {
    return application_folder(env).value_or(fs::path(".") / "Library" / "Application Support" / "Orvel");
}

fs::path default_game_folder(const EnvLookup& env) {
    if (auto folder = application_folder(env)) return *folder / ".minecraft";
    return fs::path("Orvel") / ".minecraft";
}

namespace {

Result<void> system_failure(int error) { return fail(std::strerror(error)); }

// Each entry of `from` into `to` under its own name; the moved ones go back on a failure.
Result<void> move_entries(const fs::path& from, const fs::path& to) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    if (ec) return fail(ec.message());
    std::vector<fs::path> moved;
    for (const auto& name : names) {
        if (int error = files::rename_no_replace(from / name, to / name); error != 0) {
            for (const auto& back : moved) files::rename_no_replace(to / back, from / back);
            return system_failure(error);
        }
        moved.push_back(name);
    }
    ::rmdir(from.c_str());  // empty now; one that cannot go stays, its entries are in place anyway
    return {};
}

}  // namespace

Result<void> move_earlier_folder(const EarlierFolder& folder) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder.to, ec))) {
        // A parent that cannot be created shows up as the rename's failure.
        fs::create_directories(folder.to.parent_path(), ec);
        if (int error = files::rename_no_replace(folder.from, folder.to); error != 0) return system_failure(error);
    } else {
        ORVEL_CHECK(move_entries(folder.from, folder.to));
    }
    // rmdir takes only an empty folder, never a link to one.
    for (const auto& parent : folder.emptied_parents) ::rmdir(parent.c_str());
    return {};
}

}  // namespace orvel::app_folders
