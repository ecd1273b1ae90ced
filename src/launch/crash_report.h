#pragma once
// Crash-report analysis: the newest crash report any installed version wrote (else the newest game
// log), reduced to what the crash dialog explains.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::launch {

struct CrashInfo {
    std::string description;
    std::optional<std::string> entity_type;
    std::optional<std::string> entity_name;
    std::optional<std::string> entity_location;
    std::optional<std::string> block_type;
    std::optional<std::string> block_location;
    std::string error_type;
    std::string stack_summary;
    std::optional<std::string> raw_section;
};

// The record with its snake_case keys in field order, absent values as null.
Json to_json(const CrashInfo& info);

// Every versions/*/crash-reports/*.txt, newest first by modification time (stable on ties).
std::vector<std::filesystem::path> find_latest_crash_report(const std::filesystem::path& versions_dir);
// Every versions/*/logs/latest.log that exists, newest first.
std::vector<std::filesystem::path> find_latest_log(const std::filesystem::path& versions_dir);

struct LineRange {
    std::size_t first = 0;
    std::size_t end = 0;  // one past the last line
};
// The lines after the first line that begins (trimmed) with `header`, up to a blank line or a line
// beginning with "--".
std::optional<LineRange> find_section_range(const std::vector<std::string_view>& lines, std::string_view header);
// The trimmed rest of the first line of the range that begins (trimmed) with `key` and has a value.
std::optional<std::string> extract_value(const std::vector<std::string_view>& lines, LineRange range, std::string_view key);

CrashInfo parse_crash_report_text(std::string_view text);

enum class CrashFileKind { crash_report, game_log };
struct CrashFile {
    std::filesystem::path path;
    CrashFileKind kind;
};
// A crash report of any age before every game log; "未找到崩溃日志或游戏日志" when there is neither.
Result<CrashFile> choose_crash_file(const std::filesystem::path& game_dir);

// Reads and analyses the chosen file.
Result<CrashInfo> analyse_crash_file(const CrashFile& file);

}  // namespace orvel::launch
