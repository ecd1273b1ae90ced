#include "version/chain.h"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/safe_path.h"
#include "version/merge.h"
#include "version/paths.h"

namespace orvel::version {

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

enum class UnreadableParent { fails, ends_the_chain };

std::string game_version_of(const std::vector<Json>& documents, const std::vector<std::string>& names,
                            const std::optional<ChainFault>& fault, const std::optional<std::string>& unread) {
    for (const Json& document : documents)
        if (auto recorded = recorded_game_version(document)) return *recorded;
    if (fault && fault->missing_parent) return *fault->missing_parent;
    if (unread) return *unread;
    if (const std::string* id = text_member(documents.back(), "id", EmptyText::as_none)) return *id;
    return names.back();
}

// The documents from the version up to the farthest parent. A parent name is only ever read as a
// plain folder name, each version is read once (a name met again would never end), and a chain that
// breaks off says where.
Result<VersionChain> follow(const fs::path& game_dir, const std::string& name, Json own, UnreadableParent unreadable) {
    VersionChain chain;
    chain.document = std::move(own);
    std::vector<Json> documents{chain.document};
    std::vector<std::string> names{name};
    std::set<std::string> seen{name};
    std::optional<std::string> unread;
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
        const fs::path parent_path = document_path(game_dir, *parent);
        if (!path_exists(parent_path)) {
            chain.fault = ChainFault{fmt::format("版本 {} 需要的版本 {} 未安装，请先安装它后重试", child, *parent), *parent};
            break;
        }
        auto read = read_document(parent_path);
        if (!read && unreadable == UnreadableParent::fails) return tl::unexpected(read.error());
        if (!read) {
            chain.fault = ChainFault{read.error().message, std::nullopt};
            unread = *parent;
            break;
        }
        chain.parents.push_back(*parent);
        names.push_back(*parent);
        documents.push_back(std::move(*read));
    }
    chain.game_version = game_version_of(documents, names, chain.fault, unread);
    chain.merged = documents.back();
    for (std::size_t i = documents.size() - 1; i-- > 0;) chain.merged = merge_inherited(chain.merged, documents[i]);
    return chain;
}

}  // namespace

std::optional<std::string> recorded_game_version(const Json& document) {
    if (const std::string* recorded = text_member(document, GAME_VERSION_KEY, EmptyText::as_none)) return *recorded;
    return std::nullopt;
}

Result<VersionChain> read_version_chain(const fs::path& game_dir, const std::string& name) {
    // Only a plain folder name may become a path: nothing outside the versions folder is read.
    if (!files::is_plain_name(name) || !path_exists(document_path(game_dir, name)))
        return fail(fmt::format("版本 {} 未安装，请先下载", name));
    ORVEL_TRY(own, read_document(document_path(game_dir, name)));
    return follow(game_dir, name, std::move(own), UnreadableParent::fails);
}

VersionChain chain_above(const fs::path& game_dir, const std::string& name, Json document) {
    return *follow(game_dir, name, std::move(document), UnreadableParent::ends_the_chain);
}

}  // namespace orvel::version
