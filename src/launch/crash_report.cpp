/*
 * Finds the newest crash report, or failing that the newest game log, among all version folders
 * and extracts a summary by matching line prefixes. choose_crash_file picks the file;
 * analyse_crash_file reads it, insists on UTF-8 and passes the text to parse_crash_report_text.
 * The parser splits the text into views, locates the sections as line ranges and reads keyed
 * values within them. Those views point into the caller's text, so whatever goes into CrashInfo is
 * copied.
 */
#include "launch/crash_report.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ENTITY_HEADER = "-- Entity being ticked --";
constexpr std::string_view BLOCK_HEADER = "-- Block being ticked --";
// What 1.7 to 1.12 (and later versions, for a block entity) call the block that was being ticked.
constexpr std::string_view BLOCK_ENTITY_HEADER = "-- Block entity being ticked --";
constexpr std::string_view LEVEL_HEADER = "-- Affected level --";

// Entries of a folder in listing order; an unreadable folder or entry gives nothing.
std::vector<fs::directory_entry> list(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return entries;
    // An error part way ends the listing but keeps the entries already collected.
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        entries.push_back(*it);
    }
    return entries;
}

bool is_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);
}

// Newest first; a time that cannot be read counts as the epoch.
void sort_by_age(std::vector<fs::path>& paths) {
    // Each time is read once, before sorting. Reading it inside the comparison could give changing
    // answers for a file still being written, and std::stable_sort needs a consistent order.
    std::vector<std::pair<fs::file_time_type, fs::path>> timed;
    for (auto& path : paths) {
        std::error_code ec;
        auto time = fs::last_write_time(path, ec);
        // The file clock's own epoch is up to the implementation and may even lie in the future,
        // so the system clock's epoch is converted; such a file then sorts behind those with
        // ordinary dates.
        if (ec) time = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
        timed.emplace_back(time, std::move(path));
    }
    // Files with equal times keep their listing order.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    paths.clear();
    for (auto& [time, path] : timed) paths.push_back(std::move(path));
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return text.find(n) != std::string::npos; });
}

}  // namespace

// Optional fields go through json_or_null, so their keys are present even when the report did not
// give a value.
Json to_json(const CrashInfo& info) {
    Json out = Json::object();
    out["description"] = info.description;
    out["entity_type"] = json_or_null(info.entity_type);
    out["entity_name"] = json_or_null(info.entity_name);
    out["entity_location"] = json_or_null(info.entity_location);
    out["block_type"] = json_or_null(info.block_type);
    out["block_location"] = json_or_null(info.block_location);
    out["error_type"] = info.error_type;
    out["stack_summary"] = info.stack_summary;
    out["raw_section"] = json_or_null(info.raw_section);
    return out;
}

// Returns all reports of all versions, not just one; the latest is at the front. Only entries
// directly inside `crash-reports` are considered, and the extension must be lower-case ".txt".
std::vector<fs::path> find_latest_crash_report(const fs::path& versions_dir) {
    std::vector<fs::path> found;
    for (const auto& version : list(versions_dir)) {
        if (!is_folder(version)) continue;
        for (const auto& entry : list(version.path() / "crash-reports"))
            if (entry.path().extension() == ".txt") found.push_back(entry.path());
    }
    sort_by_age(found);
    return found;
}

// Gives at most one path for each version. No folder test is needed, as a stray file has no
// `logs/latest.log` beneath it.
std::vector<fs::path> find_latest_log(const fs::path& versions_dir) {
    std::vector<fs::path> found;
    for (const auto& version : list(versions_dir)) {
        auto log = version.path() / "logs" / "latest.log";
        std::error_code ec;
        if (fs::exists(log, ec)) found.push_back(log);
    }
    sort_by_age(found);
    return found;
}

// Gives the half-open range of lines below the first matching header, up to a blank line, a line
// starting with "--" or the end of the text. With the header at index 10, details at 11 and 12 and
// a blank line at 13, the range is {11, 13}. A header with nothing below it gives an empty range,
// which still counts as a section found.
std::optional<LineRange> find_section_range(const std::vector<std::string_view>& lines, std::string_view header) {
    std::size_t at = 0;
    while (at < lines.size() && !trim_space(lines[at]).starts_with(header)) ++at;
    if (at == lines.size()) return std::nullopt;
    LineRange range{at + 1, at + 1};
    while (range.end < lines.size()) {
        auto trimmed = trim_space(lines[range.end]);
        if (trimmed.empty() || trimmed.starts_with("--")) break;
        ++range.end;
    }
    return range;
}

// Gives the first value that is not empty: a key with nothing after it is skipped and a later line
// with the same key may still answer. Keys include their colon, which keeps "Block:" from matching
// "Block type:". The second bound protects against a range that reaches past the lines.
std::optional<std::string> extract_value(const std::vector<std::string_view>& lines, LineRange range, std::string_view key) {
    for (std::size_t i = range.first; i < range.end && i < lines.size(); ++i) {
        auto trimmed = trim_space(lines[i]);
        if (!trimmed.starts_with(key)) continue;
        auto value = trim_space(trimmed.substr(key.size()));
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

CrashInfo parse_crash_report_text(std::string_view text) {
    auto lines = split_lines(text);
    CrashInfo info;
    info.description = "未知错误";
    for (auto line : lines) {
        auto trimmed = trim_space(line);
        if (trimmed.starts_with("Description:")) {
            info.description = std::string(trim_space(trimmed.substr(std::string_view("Description:").size())));
            break;
        }
    }
    auto entity = find_section_range(lines, ENTITY_HEADER);
    auto block = find_section_range(lines, BLOCK_HEADER);
    // Looked for only when there is no plain block section, so at most one of the two supplies the
    // block fields.
    auto block_entity = block ? std::nullopt : find_section_range(lines, BLOCK_ENTITY_HEADER);
    auto level = find_section_range(lines, LEVEL_HEADER);
    if (entity) {
        info.entity_type = extract_value(lines, *entity, "Entity Type:");
        info.entity_name = extract_value(lines, *entity, "Entity Name:");
        info.entity_location = extract_value(lines, *entity, "Entity's Exact location:");
    }
    if (block) {
        info.block_type = extract_value(lines, *block, "Block:");
        info.block_location = extract_value(lines, *block, "Location:");
    } else if (block_entity) {
        // Read as the block section; the reports that use this header name the block "Block type:"
        // (up to 1.12) and its place "Block location:", which count when the usual keys are absent.
        info.block_type = extract_value(lines, *block_entity, "Block:");
        if (!info.block_type) info.block_type = extract_value(lines, *block_entity, "Block type:");
        info.block_location = extract_value(lines, *block_entity, "Location:");
        if (!info.block_location) info.block_location = extract_value(lines, *block_entity, "Block location:");
    }
    // Last resort for the place. It does not depend on a block section, so an entity crash can
    // also get a block location from the affected level.
    if (!info.block_location && level) info.block_location = extract_value(lines, *level, "Level location:");

    // The first match decides, so the order of the tests matters. "ticking block entity" contains
    // "ticking block" and must be tested earlier, or it would be labelled "block_ticking". A block
    // type found in a section also outranks the later causes. Only the description is searched, in
    // lower case, so the needles must be lower case too: "Ticking entity" with an entity type
    // gives "entity_ticking", without one "ticking".
    std::string description = ascii_lower(info.description);
    if (contains_any(description, {"ticking entity", "ticking block entity"}))
        info.error_type = info.entity_type ? "entity_ticking" : "ticking";
    else if (contains_any(description, {"ticking block"}) || info.block_type)
        info.error_type = "block_ticking";
    else if (contains_any(description, {"out of memory", "java heap space"}))
        info.error_type = "out_of_memory";
    else if (contains_any(description, {"java.lang.unsatisfiedlinkerror", "java.lang.noclassdeffounderror"}))
        info.error_type = "missing_native";
    else if (contains_any(description, {"java.lang.nosuchmethoderror", "java.lang.classnotfoundexception"}))
        info.error_type = "version_mismatch";
    else if (contains_any(description, {"failed to create window", "pixel format not accelerated"}))
        info.error_type = "gpu_error";
    else if (contains_any(description, {"stack overflow", "stackoverflowerror"}))
        info.error_type = "stack_overflow";
    else if (contains_any(description, {"null pointer", "nullpointerexception"}))
        info.error_type = "null_pointer";
    else
        info.error_type = "generic";

    // Takes the first five "at " lines of the whole text, wherever they stand, so frames of a
    // later trace can fill up a short first one. Each keeps its own line break, the last included.
    int taken = 0;
    for (auto line : lines) {
        if (taken == 5) break;
        auto trimmed = trim_space(line);
        if (!trimmed.starts_with("at ")) continue;
        info.stack_summary += trimmed;
        info.stack_summary += '\n';
        ++taken;
    }
    // Without any frame the summary repeats the description, so it is not left blank for want of a
    // stack trace.
    if (taken == 0) info.stack_summary = info.description;
    // A fixed marker that a detail section exists, not the section's text. The level section alone
    // does not set it.
    if (entity || block || block_entity) info.raw_section = "details";
    return info;
}

// Reports take precedence over logs whatever their age: a log is chosen only when no version has a
// report.
Result<CrashFile> choose_crash_file(const fs::path& game_dir) {
    auto versions = game_dir / "versions";
    if (auto reports = find_latest_crash_report(versions); !reports.empty())
        return CrashFile{reports.front(), CrashFileKind::crash_report};
    if (auto logs = find_latest_log(versions); !logs.empty()) return CrashFile{logs.front(), CrashFileKind::game_log};
    return fail("未找到崩溃日志或游戏日志");
}

// A game log goes through the same parser as a report. If it has no "Description:" line, the
// default description stays and the type rests on what else was found.
Result<CrashInfo> analyse_crash_file(const CrashFile& file) {
    const char* what = file.kind == CrashFileKind::crash_report ? "读取崩溃报告失败: {}" : "读取游戏日志失败: {}";
    auto text = files::read_text(file.path);
    if (!text) return fail(fmt::format(fmt::runtime(what), text.error().message));
    if (!is_valid_utf8(*text)) return fail(fmt::format(fmt::runtime(what), "stream did not contain valid UTF-8"));
    return parse_crash_report_text(*text);
}

}  // namespace orvel::launch
