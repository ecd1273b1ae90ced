#include "install/versions/version_admin.h"

#include <fmt/format.h>

#include "install/versions/local_versions.h"
#include "platform/fs.h"
#include "platform/json.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/chain.h"
#include "version/paths.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

constexpr const char* BAD_CHARACTERS = "名称不能包含 / \\ : 字符";

// '/', '\\' and ':' (which separates on other systems); the page's message names all three.
bool has_separator(const std::string& name) {
    return name.find(':') != std::string::npos || files::name_fault(name) == files::NameFault::separator;
}

// The name rule for an existing version's folder name; empty, "." and ".." name no version. Names
// that would not be one plain path component are refused before any file is touched.
Result<void> check_existing_name(const std::string& name) {
    if (has_separator(name)) return fail(BAD_CHARACTERS);
    if (!files::is_plain_name(name)) return fail(fmt::format("版本 {} 不存在", name));
    return {};
}

Result<SortedJson> read_sorted(const fs::path& path) {
    auto text = files::read_text(path);
    if (!text) return tl::unexpected(text.error());
    return parse_sorted_json(*text);
}

Result<void> write_pretty(const fs::path& path, const SortedJson& doc) {
    return files::write_atomic(path, dump_pretty(doc));
}

}  // namespace

Result<void> rename_version(const fs::path& game_dir, const std::string& old_name, const std::string& new_name_raw) {
    const fs::path versions = game_dir / "versions";
    std::string new_name(trim_space(new_name_raw));
    if (new_name.empty()) return fail("新名称不能为空");
    if (has_separator(new_name)) return fail(BAD_CHARACTERS);
    ORVEL_CHECK(check_existing_name(old_name));
    if (old_name == new_name) return {};

    std::error_code ec;
    if (!fs::exists(fs::symlink_status(versions / old_name, ec))) return fail(fmt::format("版本 {} 不存在", old_name));
    if (files::is_dot_name(new_name) || fs::exists(fs::symlink_status(versions / new_name, ec)))
        return fail(fmt::format("名称 {} 已存在", new_name));
    // A new name is a path component of its own: control characters are refused.
    if (!files::is_plain_name(new_name)) return fail(BAD_CHARACTERS);

    fs::rename(versions / old_name, versions / new_name, ec);
    if (ec) return fail(fmt::format("重命名目录失败: {}", ec.message()));

    const fs::path folder = versions / new_name;
    const fs::path old_document = version::document_in(folder, old_name);
    if (fs::exists(old_document, ec)) {
        ORVEL_TRY(doc, read_sorted(old_document));
        if (doc.is_null()) doc = SortedJson::object();
        if (!doc.is_object()) return fail(fmt::format("版本配置不是 JSON 对象: {}", old_document.string()));
        // The game version a plain version runs was its folder name; it stays known under the new one.
        const std::string* parent = text_member(doc, "inheritsFrom", EmptyText::as_none);
        const std::string* recorded = text_member(doc, version::GAME_VERSION_KEY, EmptyText::as_none);
        if (parent == nullptr && recorded == nullptr) doc[version::GAME_VERSION_KEY] = old_name;
        doc["id"] = new_name;
        ORVEL_CHECK(write_pretty(version::document_path(game_dir, new_name), doc));
        fs::remove(old_document, ec);
        if (ec) return fail(ec.message());
    }
    const fs::path old_jar = folder / (old_name + ".jar");
    if (fs::exists(old_jar, ec)) {
        fs::rename(old_jar, folder / (new_name + ".jar"), ec);
        if (ec) return fail(ec.message());
    }

    // Children follow the new name; one that cannot be rewritten keeps the old name, silently.
    fs::directory_iterator it(versions, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (name == new_name || !is_valid_utf8(name) || !fs::is_directory(it->path(), type_ec)) continue;
        const fs::path document = version::document_path(game_dir, name);
        auto doc = read_sorted(document);
        if (!doc || !doc->is_object()) continue;
        const std::string* parent = text_member(*doc, "inheritsFrom");
        if (parent == nullptr || *parent != old_name) continue;
        (*doc)["inheritsFrom"] = new_name;
        (void)write_pretty(document, *doc);
    }
    return {};
}

Result<void> delete_version(const fs::path& game_dir, const std::string& name) {
    ORVEL_CHECK(check_existing_name(name));
    const fs::path target = game_dir / "versions" / name;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) return fail(fmt::format("版本 {} 不存在", name));
    // remove_all removes a symbolic link itself and never enters its target.
    fs::remove_all(target, ec);
    if (ec) return fail(fmt::format("删除版本失败: {}", ec.message()));
    return {};
}

}  // namespace orvel::install
