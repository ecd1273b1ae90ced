#include "platform/app_folders.h"

#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include <fmt/format.h>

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

EnvLookup text_values(EnvLookup env) {
    return [env = std::move(env)](const char* name) -> std::optional<std::string> {
        auto value = env(name);
        if (value && !is_valid_utf8(*value)) return std::nullopt;
        return value;
    };
}

EnvLookup process_env_text() { return text_values(process_env()); }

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
                         .emptied_parents = {},
                         .moved_last = std::nullopt};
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
    // The game folder goes last: its arrival is what an earlier version of this launcher took for the
    // move being done, so it never sees a move cut short as a finished one.
    return EarlierFolder{.from = library / "Application Support" / "Orvel",
                         .to = data_folder(env),
                         .done_when_exists = std::nullopt,
                         .emptied_parents = {library / "Application Support", library},
                         .moved_last = fs::path(".minecraft")};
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

tl::unexpected<Error> system_failure(int error) { return fail(std::strerror(error)); }

bool is_real_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

Result<std::vector<fs::path>> entry_names(const fs::path& folder, const std::optional<fs::path>& last) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    if (ec) return fail(ec.message());
    // In name order, whatever order the file system lists them in: a move cut short is taken up the
    // same way on every system, and its steps can be told in advance.
    std::sort(names.begin(), names.end());
    if (last) std::stable_partition(names.begin(), names.end(), [&](const fs::path& name) { return name != *last; });
    return names;
}

// Whether every entry of `from` can join `to`: nothing there yet, or a folder on both sides whose
// entries can join. The first name taken otherwise is the failure.
Result<void> check_merge(const fs::path& from, const fs::path& to) {
    ORVEL_TRY(names, entry_names(from, std::nullopt));
    for (const auto& name : names) {
        std::error_code ec;
        const fs::path target = to / name;
        if (!fs::exists(fs::symlink_status(target, ec))) continue;
        if (is_real_folder(from / name) && is_real_folder(target)) {
            ORVEL_CHECK(check_merge(from / name, target));
            continue;
        }
        return fail(fmt::format("{}: {}", std::strerror(EEXIST), target.string()));
    }
    return {};
}

// One merge, with the renames it made (to undo them on a failure) and the folders it emptied (to
// remove once everything is in place).
class Merge {
public:
    Merge(const fs::path& root, const MoveStep& step) : root_(root), step_(step) {}

    Result<void> run(const fs::path& from, const fs::path& to, const std::optional<fs::path>& last) {
        ORVEL_TRY(names, entry_names(from, last));
        for (const auto& name : names) {
            std::error_code ec;
            const fs::path target = to / name;
            if (fs::exists(fs::symlink_status(target, ec))) {
                ORVEL_CHECK(run(from / name, target, std::nullopt));  // a folder on both sides (checked)
                continue;
            }
            if (int error = files::rename_no_replace(from / name, target); error != 0) return system_failure(error);
            done_.emplace_back(from / name, target);
            if (step_) step_("moved " + (from / name).lexically_relative(root_).string());
        }
        emptied_.push_back(from);
        return {};
    }
    void undo() const {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) files::rename_no_replace(it->second, it->first);
    }
    // Innermost first, as they were finished; one that cannot go stays, its entries are in place.
    void remove_emptied() const {
        for (const auto& folder : emptied_) ::rmdir(folder.c_str());
    }

private:
    fs::path root_;
    const MoveStep& step_;
    std::vector<std::pair<fs::path, fs::path>> done_;
    std::vector<fs::path> emptied_;
};

}  // namespace

Result<void> move_earlier_folder(const EarlierFolder& folder, const MoveStep& step) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder.to, ec))) {
        // A parent that cannot be created shows up as the rename's failure.
        fs::create_directories(folder.to.parent_path(), ec);
        if (int error = files::rename_no_replace(folder.from, folder.to); error != 0) return system_failure(error);
        if (step) step("moved .");
    } else {
        ORVEL_CHECK(check_merge(folder.from, folder.to));
        Merge merge(folder.from, step);
        if (auto merged = merge.run(folder.from, folder.to, folder.moved_last); !merged) {
            merge.undo();
            return merged;
        }
        merge.remove_emptied();
    }
    // rmdir takes only an empty folder, never a link to one.
    for (const auto& parent : folder.emptied_parents) ::rmdir(parent.c_str());
    if (step) step("emptied");
    return {};
}

}  // namespace orvel::app_folders
