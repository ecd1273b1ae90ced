#include "content/mods_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "content/mod_install.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DISABLED = ".disabled";
constexpr std::string_view JAR = ".jar";

std::string strip_all(std::string text, std::string_view suffix) {
    while (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
    return text;
}

std::string lower_utf8(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).toLower().toUTF8String(out);
    return out;
}

// The plain and the switched-off path of a mod, after checking both names it may go by.
struct ModPaths {
    fs::path plain;
    fs::path disabled;
};

Result<ModPaths> mod_paths(const fs::path& mods, const std::string& file_name) {
    const std::string base = strip_all(file_name, DISABLED);
    if (!files::is_plain_name(file_name)) return fail(not_plain_name_message(file_name));
    if (!files::is_plain_name(base)) return fail(not_plain_name_message(base));
    return ModPaths{mods / base, mods / (base + std::string(DISABLED))};
}

bool something_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

Json to_json(const ModFileInfo& info) {
    return Json{{"fileName", info.file_name},
                {"displayName", info.display_name},
                {"enabled", info.enabled},
                {"size", info.size}};
}

int compare_display_names(std::string_view a, std::string_view b) {
    const std::string la = lower_utf8(a);
    const std::string lb = lower_utf8(b);
    int order = la.compare(lb);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

Result<fs::path> mods_folder(const fs::path& game_dir, const std::string& version) {
    if (!files::is_plain_name(version)) return fail(not_plain_name_message(version));
    return game_dir / "versions" / version / "mods";
}

std::vector<ModFileInfo> list_mod_files(const fs::path& mods) {
    std::vector<ModFileInfo> out;
    std::error_code ec;
    fs::directory_iterator it(mods, ec);
    if (ec) return out;
    for (const auto& entry : it) {
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec) || entry_ec) continue;
        const std::string name = utf8_lossy(entry.path().filename().string());
        const bool disabled = name.ends_with(DISABLED);
        if (!disabled && !name.ends_with(JAR)) continue;
        ModFileInfo info;
        info.file_name = name;
        info.display_name = strip_all(strip_all(name, DISABLED), JAR);
        info.enabled = !disabled;
        auto size = entry.file_size(entry_ec);
        info.size = entry_ec ? 0 : size;
        out.push_back(std::move(info));
    }
    std::stable_sort(out.begin(), out.end(), [](const ModFileInfo& a, const ModFileInfo& b) {
        return compare_display_names(a.display_name, b.display_name) < 0;
    });
    return out;
}

Result<void> toggle_mod_file(const fs::path& mods, const std::string& file_name, bool enabled) {
    ORVEL_TRY(paths, mod_paths(mods, file_name));
    const fs::path& from = enabled ? paths.disabled : paths.plain;
    const fs::path& to = enabled ? paths.plain : paths.disabled;
    // Only a clean switch: a mod present under both names is left as it is.
    if (!something_at(from) || something_at(to)) return {};
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        return fail(fmt::format(fmt::runtime(enabled ? "启用模组失败（若游戏正在运行，请先关闭游戏）: {}"
                                                      : "禁用模组失败（若游戏正在运行，请先关闭游戏）: {}"),
                                ec.message()));
    return {};
}

Result<void> delete_mod_file(const fs::path& mods, const std::string& file_name) {
    ORVEL_TRY(paths, mod_paths(mods, file_name));
    for (const fs::path& path : {paths.plain, paths.disabled}) {
        if (!something_at(path)) continue;
        // Removed as a file: a folder of that name is not a mod and stays.
        if (::unlink(path.c_str()) != 0)
            return fail(fmt::format("删除模组失败（若游戏正在运行，请先关闭游戏）: {}", std::strerror(errno)));
    }
    return {};
}

Result<void> open_mods_folder(const fs::path& mods, Opener& opener) {
    std::error_code ec;
    fs::create_directories(mods, ec);
    if (ec) return fail(ec.message());
    auto opened = opener.open(mods.string());
    if (!opened) return fail(fmt::format("打开文件夹失败: {}", opened.error().message));
    return {};
}

}  // namespace orvel::content
