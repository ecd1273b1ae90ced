#pragma once
// A version's document and the documents it stands on (inheritsFrom, followed up the chain), read as
// one, and the game version at its bottom. The one reader of the chain: the launch starts from it,
// the installation and the content library ask it which game version a version runs. The chain is
// what the launch names when it cannot start: a parent that is not installed, a parent that is no
// version name, a chain that never ends.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::version {

// Documents of a chain longer than this are not read: no real loader stacks that many.
inline constexpr std::size_t DEEPEST_CHAIN = 16;

// The member in which an installation records the game version of a version whose folder is named
// otherwise (a custom name, a rename), as other launchers record it too.
inline constexpr const char* GAME_VERSION_KEY = "clientVersion";

// The game version `document` records for itself, when it records one (an empty record is none).
std::optional<std::string> recorded_game_version(const Json& document);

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
    std::vector<std::string> parents;  // nearest first, each with a document read
    Json merged;
    // The game version at the bottom: the first game version a document of the chain records
    // (GAME_VERSION_KEY, the version's own first), else the parent not installed that ends the
    // chain, else the farthest document's `id`, else the farthest version's name.
    std::string game_version;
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

// The chain above `document`, the own document of the version `name` that the caller has read: as
// read_version_chain, except that a parent whose document cannot be read ends the chain there, as a
// fault with the reading's words, instead of failing (for asking which game version a version runs,
// where a broken parent still names it).
VersionChain chain_above(const std::filesystem::path& game_dir, const std::string& name, Json document);

}  // namespace orvel::version
