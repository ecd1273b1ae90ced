#include "launch/version_chain.h"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "launch/version_merge.h"
#include "platform/fs.h"
#include "platform/safe_path.h"

namespace orvel::launch {

namespace {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// One document of the chain; the failure names its file.
Result<Json> read_document(const fs::path& path) {
    auto text = files::read_text(path);
    if (!text) return fail(fmt::format("读取版本 json {} 失败: {}", path.string(), text.error().message));
    auto document = parse_json(*text);
    if (!document) return fail(fmt::format("解析版本 json {} 失败: {}", path.string(), document.error().message));
    return document;
}

}  // namespace

Result<VersionChain> read_version_chain(const fs::path& game_dir, const std::string& name) {
    const fs::path versions = game_dir / "versions";
    const fs::path json_path = versions / name / (name + ".json");
    // Only a plain folder name may become a path: nothing outside the versions folder is read.
    if (!files::is_plain_name(name) || !path_exists(json_path)) return fail(fmt::format("版本 {} 未安装，请先下载", name));
    VersionChain chain;
    ORVEL_TRY(own, read_document(json_path));
    chain.document = std::move(own);

    // The documents from the version up to the farthest parent. A parent name is only ever read as a
    // plain folder name, and a chain that breaks off says where.
    std::vector<Json> documents{chain.document};
    std::vector<std::string> names{name};
    std::set<std::string> seen{name};
    for (;;) {
        const std::string* parent = text_member(documents.back(), "inheritsFrom");
        if (parent == nullptr) break;
        const std::string& child = names.back();
        if (!files::is_plain_name(*parent)) {
            chain.fault = ChainFault{fmt::format("版本 {} 需要的 {} 不是有效的版本名称，请重新安装该版本", child, *parent), std::nullopt};
            break;
        }
        if (documents.size() >= DEEPEST_CHAIN || !seen.insert(*parent).second) {
            chain.fault = ChainFault{fmt::format("版本 {} 的 inheritsFrom 链超过 {} 层，无法启动，请重新安装该版本", name, DEEPEST_CHAIN), std::nullopt};
            break;
        }
        const fs::path parent_path = versions / *parent / (*parent + ".json");
        if (!path_exists(parent_path)) {
            chain.fault = ChainFault{fmt::format("版本 {} 需要的版本 {} 未安装，请先安装它后重试", child, *parent), *parent};
            break;
        }
        ORVEL_TRY(read, read_document(parent_path));
        chain.parents.push_back(*parent);
        names.push_back(*parent);
        documents.push_back(std::move(read));
    }
    // The game version at the bottom: the farthest document's id, or the parent it names whose
    // document is not there.
    const std::string* base_id = text_member(documents.back(), "id");
    chain.base_id = base_id ? *base_id : chain.parents.empty() ? name : chain.parents.back();
    if (chain.fault && chain.fault->missing_parent) chain.base_id = *chain.fault->missing_parent;
    chain.merged = documents.back();
    for (std::size_t i = documents.size() - 1; i-- > 0;) chain.merged = merge_inherited(chain.merged, documents[i]);
    return chain;
}

}  // namespace orvel::launch
