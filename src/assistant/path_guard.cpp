#include "assistant/path_guard.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::assistant {

namespace {

// Links followed one after another before the path counts as a loop (the system's own limit).
constexpr int MAX_LINKS = 40;

std::string text_of(const fs::path& path) { return utf8_lossy(path.string()); }

tl::unexpected<Error> illegal(std::string_view rel) { return fail(fmt::format("非法路径: {}", rel)); }
tl::unexpected<Error> outside(std::string_view rel) { return fail(fmt::format("路径越界，已拒绝: {}", rel)); }

// The first `count` components of `parts` as one path.
fs::path join(const std::vector<fs::path>& parts, std::size_t count) {
    fs::path out;
    for (std::size_t i = 0; i < count; ++i) out /= parts[i];
    return out;
}

// Follows `entry` through every symbolic link it is or leads to. Each hop's folder is resolved again,
// so a link that climbs out with ".." or names an absolute place is seen where it really leads.
Result<fs::path> follow_links(fs::path entry, std::string_view rel) {
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        std::error_code ec;
        auto status = fs::symlink_status(entry, ec);
        if (ec || !fs::is_symlink(status)) return entry;
        auto target = fs::read_symlink(entry, ec);
        if (ec) return illegal(rel);
        fs::path next = target.is_absolute() ? target : entry.parent_path() / target;
        auto parts = files::components(next);
        if (parts.empty()) return illegal(rel);
        if (files::name_fault(parts.back().string()) == files::NameFault::dot_dot) {
            // Names a folder, not an entry in one: resolve it whole.
            auto whole = fs::weakly_canonical(next, ec);
            if (ec) return illegal(rel);
            return whole;
        }
        auto folder = fs::weakly_canonical(join(parts, parts.size() - 1), ec);
        if (ec) return illegal(rel);
        entry = folder / parts.back();
    }
    return illegal(rel);
}

}  // namespace

fs::path tool_game_dir(const fs::path& configured) {
    if (configured.empty() || !configured.is_absolute()) return {};
    std::error_code ec;
    auto canonical = fs::canonical(configured, ec);
    return ec ? configured : canonical;
}

Result<void> check_game_dir(const fs::path& game_dir, std::string_view rel) {
    if (game_dir.empty() || !game_dir.is_absolute())
        return fail(fmt::format("游戏目录无效（为空或不是绝对路径），已拒绝: {}", rel));
    return {};
}

Result<GamePath> resolve_game_path(const fs::path& game_dir, std::string_view rel) {
    ORVEL_CHECK(check_game_dir(game_dir, rel));
    // The system reads a path only up to its first NUL: the checked path and the one used would differ.
    if (rel.find('\0') != std::string_view::npos) return illegal(rel);
    // An absolute `rel` replaces the folder, as a join does; the checks below refuse it unless it
    // leads into the game folder.
    const fs::path joined = game_dir / fs::path(std::string(rel));
    const auto parts = files::components(joined);
    // The root alone has no parent.
    if (parts.size() < 2) return illegal(rel);
    const fs::path parent = join(parts, parts.size() - 1);

    std::error_code ec;
    const fs::path folder = fs::canonical(parent, ec);
    if (ec) return fail(fmt::format("目录不存在: {}", text_of(parent)));
    if (!files::is_within(game_dir, folder)) return outside(rel);

    const fs::path& last = parts.back();
    if (files::name_fault(last.string()) == files::NameFault::dot_dot) return illegal(rel);

    GamePath out{folder / last, {}};
    ORVEL_TRY(target, follow_links(out.entry, rel));
    // A link to the game folder itself is no file in it: a write through it would stage its
    // temporary file in the folder above.
    if (!files::is_within(game_dir, target) || files::is_within(target, game_dir)) return outside(rel);
    out.target = std::move(target);
    return out;
}

bool is_settings_file(const fs::path& path, const fs::path& config_path) {
    if (config_path.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(path, config_path, ec) && !ec) return true;
    // Not on disk (yet): the same place, both with their folders resolved.
    auto a = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto b = fs::weakly_canonical(config_path, ec);
    if (ec) return false;
    return a == b;
}

tl::unexpected<Error> refuse_settings_file(std::string_view rel) { return outside(rel); }

}  // namespace orvel::assistant
