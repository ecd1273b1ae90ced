#pragma once
// A version's document and the documents it stands on (inheritsFrom, followed up the chain), read as
// one. The chain is what the launch names when it cannot start: a parent that is not installed, a
// parent that is no version name, a chain that never ends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::launch {

// Documents of a chain longer than this are not read: no real loader stacks that many.
inline constexpr std::size_t DEEPEST_CHAIN = 16;

// Why the chain stops before a document that names no parent.
struct ChainFault {
    std::string message;  // the launch's refusal
    // The parent that is a version name without a document: installing it mends the chain.
    std::optional<std::string> missing_parent;
};

// versions/<name>/<name>.json and the documents it stands on, read as one (merge_inherited, from the
// farthest parent down), as far as the chain can be followed.
struct VersionChain {
    Json document;                     // the version's own
    std::vector<std::string> parents;  // nearest first
    Json merged;
    std::string base_id;               // the game version at the bottom of the chain
    // Where the chain broke off, or none for a whole one. The refusals, X being the version whose
    // document names the parent Y:
    //   "版本 {X} 需要的版本 {Y} 未安装，请先安装它后重试" (missing_parent Y)
    //   "版本 {X} 需要的 {Y} 不是有效的版本名称，请重新安装该版本"
    //   "版本 {name} 的 inheritsFrom 链超过 {DEEPEST_CHAIN} 层，无法启动，请重新安装该版本" (also a chain
    //   that names a version twice, which would never end).
    std::optional<ChainFault> fault;
};

// Fails with "版本 {} 未安装，请先下载" when the version's own document is missing, and with
// "读取版本 json {path} 失败: {}" or "解析版本 json {path} 失败: {}" when one of the documents cannot
// be read (the system's or the reader's words).
Result<VersionChain> read_version_chain(const std::filesystem::path& game_dir, const std::string& name);

}  // namespace orvel::launch
