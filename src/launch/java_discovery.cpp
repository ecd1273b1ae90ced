#include "launch/java_discovery.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/app_folders.h"
#include "platform/text.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

// Folders of other game launchers and Java tools, relative to a base named by an environment
// variable. The tail is one path component exactly as written: on Windows-style bases the backslashes
// are separators; elsewhere they are ordinary characters of a name that simply does not exist.
struct EnvRoot {
    const char* variable;
    const char* tail;
};
constexpr std::array<EnvRoot, 9> ENV_ROOTS = {{
    {"APPDATA", ".minecraft\\runtime"},
    {"APPDATA", ".hmcl\\java"},
    {"APPDATA", "ATLauncher\\runtimes\\minecraft"},
    {"APPDATA", "ModrinthApp\\meta\\java_versions"},
    {"APPDATA", "PrismLauncher\\java"},
    {"LOCALAPPDATA", ".ftba\\bin\\runtime"},
    {"USERPROFILE", ".jdks"},
    {"USERPROFILE", ".sdkman\\candidates\\java"},
    {"USERPROFILE", "curseforge\\minecraft\\Install\\runtime"},
}};

// Per-user Java folders of JetBrains' downloader and SDKMAN!, under HOME.
constexpr std::array<const char*, 2> HOME_ROOTS = {".jdks", ".sdkman/candidates/java"};

constexpr std::array<std::string_view, 7> SKIPPED_FOLDERS = {
    "windows", "perflogs", "recovery", "$recycle.bin", "node_modules", "program files (x86)", "system volume information"};

std::string join(const std::string& base, std::string_view tail) {
    return (fs::path(base) / fs::path(std::string(tail))).string();
}

std::string java_in(const std::string& folder) { return (fs::path(folder) / "bin" / "java").string(); }

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool exists_at(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// JAVA_HOME and JDK_HOME as lists of folders separated by ";", each piece trimmed of white space and
// then of double quotes at both ends.
std::vector<std::string> home_list(const JavaSearchPlaces& places, const char* variable) {
    std::vector<std::string> pieces;
    auto value = places.getenv(variable);
    if (!value) return pieces;
    std::size_t start = 0;
    for (;;) {
        auto end = value->find(';', start);
        std::string_view piece = trim_space(std::string_view(*value).substr(start, end == std::string::npos ? std::string::npos : end - start));
        while (!piece.empty() && piece.front() == '"') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == '"') piece.remove_suffix(1);
        pieces.emplace_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pieces;
}

// The existing bin/java of each folder of the variable's list, in order.
std::vector<std::string> home_list_javas(const JavaSearchPlaces& places, const char* variable) {
    std::vector<std::string> found;
    for (const auto& folder : home_list(places, variable)) {
        auto candidate = java_in(folder);
        if (exists_at(candidate)) found.push_back(candidate);
    }
    return found;
}

std::vector<std::string> search_roots(const JavaSearchPlaces& places) {
    std::vector<std::string> found;
    for (const auto& root : candidate_java_roots(places)) find_java_recursive(root, found, 0);
    return found;
}

}  // namespace

JavaSearchPlaces system_java_places(const app_folders::EnvLookup& env) {
    JavaSearchPlaces places;
    // Paths found here are shown to the player as text, so a variable that is not UTF-8 counts as unset.
    places.getenv = app_folders::text_values(env);
#if !defined(__APPLE__)
    places.fixed_roots.push_back("/usr/lib/jvm");
#endif
    places.fixed_roots.push_back("/Library/Java/JavaVirtualMachines");
    places.fixed_roots.push_back("/usr/local/opt");
    places.fixed_roots.push_back("/opt/homebrew/opt");
    return places;
}

std::vector<std::string> candidate_java_roots(const JavaSearchPlaces& places) {
    std::vector<std::string> roots;
    for (const auto& row : ENV_ROOTS)
        if (auto base = places.getenv(row.variable)) roots.push_back(join(*base, row.tail));
    if (auto home = places.getenv("HOME"))
        for (const char* tail : HOME_ROOTS) roots.push_back(join(*home, tail));
    roots.insert(roots.end(), places.fixed_roots.begin(), places.fixed_roots.end());
    return roots;
}

void find_java_recursive(const std::string& folder, std::vector<std::string>& found, int depth, int deepest) {
    if (depth > deepest) return;
    auto candidate = java_in(folder);
    if (is_regular_file(candidate)) {
        // A path that is not UTF-8 could not be shown or chosen on the settings page.
        if (is_valid_utf8(candidate)) found.push_back(candidate);
        return;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) continue;
        if (depth == 0) {
            std::string name = ascii_lower(it->path().filename().string());
            if (std::find(SKIPPED_FOLDERS.begin(), SKIPPED_FOLDERS.end(), name) != SKIPPED_FOLDERS.end()) continue;
        }
        find_java_recursive(it->path().string(), found, depth + 1, deepest);
    }
}

std::vector<std::int32_t> version_from_path(const std::string& path) {
    std::vector<std::int32_t> numbers;
    std::size_t start = 0;
    auto take = [&](std::string_view piece) {
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        if (piece.empty()) return;
        std::int32_t value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size()) return;
        if (value == 0 || value == 32 || value == 64) return;
        numbers.push_back(value);
    };
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || std::string_view("\\/-_. ").find(path[i]) != std::string_view::npos) {
            take(std::string_view(path).substr(start, i - start));
            start = i + 1;
        }
    }
    return numbers;
}

void sort_newest_first(std::vector<std::string>& paths) {
    auto key = [](const std::string& path) {
        auto numbers = version_from_path(path);
        if (numbers.size() > 4) numbers.resize(4);
        return numbers;
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) { return key(b) < key(a); });
}

std::optional<std::string> detect_java_executable(const JavaSearchPlaces& places) {
    for (const char* variable : {"JAVA_HOME", "JDK_HOME"}) {
        auto found = home_list_javas(places, variable);
        if (!found.empty()) return found.front();
    }
    auto found = search_roots(places);
    if (found.empty()) return std::nullopt;
    sort_newest_first(found);
    return found.front();
}

std::string get_java_path_from_env(const JavaSearchPlaces& places) {
    if (auto home = places.getenv("JAVA_HOME")) {
        auto candidate = java_in(*home);
        if (exists_at(candidate)) return candidate;
    }
    if (auto detected = detect_java_executable(places)) return *detected;
    return "java";
}

std::vector<std::string> find_java_paths(const JavaSearchPlaces& places) {
    std::vector<std::string> result;
    std::vector<std::string> real_files;  // the resolved file of each entry of result
    auto add = [&](const std::string& path) {
        std::error_code ec;
        auto real = fs::canonical(path, ec);
        std::string identity = ec ? path : real.string();
        if (std::find(result.begin(), result.end(), path) != result.end()) return;
        if (std::find(real_files.begin(), real_files.end(), identity) != real_files.end()) return;
        result.push_back(path);
        real_files.push_back(identity);
    };
    for (const auto& root : candidate_java_roots(places)) {
        std::vector<std::string> found;
        find_java_recursive(root, found, 0);
        for (const auto& path : found) add(path);
    }
    for (const char* variable : {"JAVA_HOME", "JDK_HOME"})
        for (const auto& path : home_list_javas(places, variable)) add(path);
    sort_newest_first(result);
    return result;
}

// The Java each game version was built for: Java 8 up to 1.16 (launchwrapper and the old LWJGL fail on
// anything newer), 16 for 1.17, 17 from 1.18 to 1.20.4, 21 from 1.20.5, 25 from the year-numbered
// 26 on. Weekly snapshots ("21w19a") follow the release they lead to, by the week that raised it.
std::uint32_t required_java(const std::string& id) {
    auto number_at = [&](std::size_t at, std::size_t& end) -> std::optional<int> {
        int value = 0;
        auto [ptr, error] = std::from_chars(id.data() + at, id.data() + id.size(), value);
        if (error != std::errc() || ptr == id.data() + at) return std::nullopt;
        end = static_cast<std::size_t>(ptr - id.data());
        return value;
    };
    std::size_t end = 0;
    auto first = number_at(0, end);
    if (!first) return 8;
    if (*first == 1 && end < id.size() && id[end] == '.') {
        auto minor = number_at(end + 1, end);
        if (!minor) return 8;
        int patch = 0;
        if (end < id.size() && id[end] == '.')
            if (auto read = number_at(end + 1, end)) patch = *read;
        if (*minor < 17) return 8;
        if (*minor == 17) return 16;
        if (*minor < 20 || (*minor == 20 && patch < 5)) return 17;
        return 21;
    }
    if (end < id.size() && id[end] == 'w' && end == 2) {
        auto week = number_at(end + 1, end);
        if (!week) return 8;
        const int key = *first * 100 + *week;
        if (*first >= 26) return 25;
        if (key < 2119) return 8;
        if (key < 2137) return 16;
        if (key < 2414) return 17;
        return 21;
    }
    if (*first >= 26 && (end == id.size() || id[end] == '.' || id[end] == '-')) return 25;
    return 8;
}

}  // namespace orvel::launch
