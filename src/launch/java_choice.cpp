/*
 * Works out which Java major version each runtime path offers and which runtime a game version can
 * start on. java_runtimes pairs each path with the major that java_major_of reads from disk, and
 * pick_java then chooses from that list without touching the disk. starts_through_launchwrapper
 * inspects only the version document; its answer is meant for pick_java's `launchwrapper` flag,
 * which rules out falling back to a newer Java.
 */
#include "launch/java_choice.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/fs.h"
#include "platform/json.h"
#include "platform/text.h"
#include "version/library_version.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

// JAVA_VERSION="…" of a release file's text.
std::optional<std::uint32_t> major_from_release(const std::string& text) {
    for (const auto& line : split_lines(text)) {
        std::string_view rest = trim_space(line);
        if (!rest.starts_with("JAVA_VERSION=")) continue;
        rest.remove_prefix(std::string_view("JAVA_VERSION=").size());
        while (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
        auto number = [&](std::string_view text, std::size_t& used) -> std::optional<std::uint32_t> {
            std::uint32_t value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // A number too large for 32 bits counts as unreadable, just like text that starts with
            // no digit.
            if (error != std::errc() || end == text.data()) return std::nullopt;
            used = static_cast<std::size_t>(end - text.data());
            return value;
        };
        std::size_t used = 0;
        auto first = number(rest, used);
        // The first JAVA_VERSION line decides: if it holds no number, later lines are not tried.
        if (!first) return std::nullopt;
        // Up to Java 8 the version was written "1.<major>".
        if (*first == 1 && used < rest.size() && rest[used] == '.') {
            std::size_t second_used = 0;
            // For "1.8.0_392" `used` is 1, so parsing resumes at "8.0_392" and stops at the dot,
            // giving 8.
            return number(rest.substr(used + 1), second_used);
        }
        return first;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> java_major_of(const std::string& java_path) {
    std::vector<fs::path> homes;
    const fs::path given = fs::path(java_path).parent_path().parent_path();
    homes.push_back(given);
    std::error_code ec;
    // A link (/usr/bin/java, a "current" folder) leads to the runtime that carries the file.
    if (auto real = fs::canonical(java_path, ec); !ec) homes.push_back(real.parent_path().parent_path());
    // Iterates over a copy because push_back may reallocate `homes`. The parents land at the end,
    // so they are tried after the direct folders.
    for (const auto& home : std::vector<fs::path>(homes)) {
        if (home.filename() == "jre") homes.push_back(home.parent_path());
    }
    for (const auto& home : homes) {
        auto text = files::read_text(home / "release");
        if (!text) continue;
        if (auto major = major_from_release(*text)) return major;
    }
    return std::nullopt;
}

std::vector<JavaRuntime> java_runtimes(const std::vector<std::string>& paths) {
    std::vector<JavaRuntime> out;
    out.reserve(paths.size());
    // An unreadable major stays empty and the path is kept, so the result matches `paths` index
    // for index.
    for (const auto& path : paths) out.push_back(JavaRuntime{path, java_major_of(path)});
    return out;
}

template <class J>
bool starts_through_launchwrapper(const J& document) {
    const std::string* main_class = text_member(document, "mainClass");
    if (main_class == nullptr || *main_class != "net.minecraft.launchwrapper.Launch") return false;
    auto launchwrapper = version::library_version(document, "net.minecraft", "launchwrapper");
    // Compares number by number: {1, 12} is below {1, 13}, {1, 13} is not.
    if (launchwrapper && *launchwrapper < std::vector<std::uint32_t>{1, 13}) return true;
    if (const std::string* legacy = text_member(document, "minecraftArguments"))
        if (legacy->find("--tweakClass") != std::string::npos) return true;
    const J* arguments = object_member(document, "arguments");
    const J* game = arguments ? array_member(*arguments, "game") : nullptr;
    // Searching the serialized array also finds the option inside nested rule objects, whether or
    // not their rules apply.
    return game != nullptr && dump_compact(*game).find("--tweakClass") != std::string::npos;
}

std::optional<JavaRuntime> pick_java(std::uint32_t need, const std::vector<JavaRuntime>& found, bool launchwrapper) {
    for (const auto& runtime : found)
        if (runtime.major == need) return runtime;
    // With need 8 and only 21 and 17 found, this gives none; without launchwrapper the loop below
    // picks 17.
    if (need < 16 && launchwrapper) return std::nullopt;
    const JavaRuntime* lowest_newer = nullptr;
    // Runtimes of unknown major are skipped, and the strict comparison keeps the earliest of equal
    // majors.
    for (const auto& runtime : found)
        if (runtime.major && *runtime.major > need && (lowest_newer == nullptr || *runtime.major < *lowest_newer->major))
            lowest_newer = &runtime;
    if (lowest_newer == nullptr) return std::nullopt;
    return *lowest_newer;
}

// The template's body is visible only here, so another document type needs its own instantiation
// to link.
template bool starts_through_launchwrapper<Json>(const Json&);
template bool starts_through_launchwrapper<SortedJson>(const SortedJson&);

}  // namespace orvel::launch
