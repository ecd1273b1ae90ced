#include "assistant/file_tools.h"

#include <system_error>

#include <fmt/format.h>

#include "assistant/path_guard.h"
#include "assistant/records.h"
#include "assistant/text.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvel::assistant {

namespace {

constexpr std::size_t MAX_ENTRIES = 200;
constexpr std::uint64_t DEFAULT_MAX_CHARS = 20000;

}  // namespace

Result<std::string> exec_list_dir(const fs::path& game_dir, const Json& arguments) {
    const std::string rel = text_or_empty(arguments, "path");
    fs::path folder;
    if (rel.empty()) {
        ORVEL_CHECK(check_game_dir(game_dir, rel));
        folder = game_dir;
    } else {
        ORVEL_TRY(resolved, resolve_game_path(game_dir, rel));
        folder = resolved.target;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(fmt::format("不是目录: {}", rel));

    std::string out;
    std::size_t written = 0;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened lists as empty; an entry that cannot be read ends the listing.
    for (; !ec && it != end; it.increment(ec)) {
        if (written == MAX_ENTRIES) {
            out += "…(条目过多，已截断)\n";
            break;
        }
        std::error_code type_ec;
        // The entry's own type: a link to a folder is a FILE line.
        const bool is_dir = fs::is_directory(it->symlink_status(type_ec)) && !type_ec;
        out += fmt::format("{} {}\n", is_dir ? "DIR " : "FILE", utf8_lossy(it->path().filename().string()));
        ++written;
    }
    if (written == 0) return std::string("(空目录)\n");
    return out;
}

Result<std::string> exec_read_file(const fs::path& game_dir, const fs::path& config_path, const Json& arguments) {
    const std::string rel = text_or_empty(arguments, "path");
    std::uint64_t max_chars = DEFAULT_MAX_CHARS;
    if (auto n = whole_member(arguments, "max_chars")) max_chars = *n;

    ORVEL_TRY(resolved, resolve_game_path(game_dir, rel));
    if (is_settings_file(resolved.target, config_path)) return refuse_settings_file(rel);
    std::error_code ec;
    if (!fs::is_regular_file(resolved.target, ec)) return fail(fmt::format("文件不存在: {}", rel));
    auto bytes = files::read_text(resolved.target);
    if (!bytes) return fail(fmt::format("读取失败 {}: {}", rel, bytes.error().message));
    if (bytes->find('\0') != std::string::npos) return std::string("(二进制文件，跳过读取)");
    const std::string text = utf8_lossy(*bytes);
    return std::string(first_chars(text, max_chars));
}

}  // namespace orvel::assistant
