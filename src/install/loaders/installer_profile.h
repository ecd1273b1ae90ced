#pragma once
// What a Forge or NeoForge installer archive says it installs, read the way the installers read
// themselves: the archive's entries, its install_profile.json in one of the two shapes the installers
// have had, and the filling of the tokens in its processors' arguments.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/archive.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

// An installer archive opened for reading its entries by name. Messages name the entry. Everything
// read or extracted from it, by any copy of it, is taken from one budget of unpacked bytes.
class InstallerArchive {
public:
    // "打开安装器失败: {}" when the file cannot be read, "解析安装器失败: {}" when it is no archive.
    static Result<InstallerArchive> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // Whether a file entry of exactly this name is there.
    bool has(const std::string& entry) const;
    // Whether the entry of this name is a link or another special file (never taken as a file).
    bool has_link(const std::string& entry) const;
    // An entry's whole text: "安装器缺少 {}" when absent, "读取安装器中的 {} 失败: {}" when unreadable.
    Result<std::string> read(const std::string& entry) const;
    // An entry parsed as JSON; "解析安装器中的 {} 失败: {}" when it is none.
    Result<Json> read_json(const std::string& entry) const;
    // An entry streamed into `destination` (its folder made), replacing it only once the whole
    // entry is written and, when `sha1` is given, has that SHA-1; a failure leaves no file behind.
    // "安装器缺少 {}", or "从安装器提取 {} 失败: {}".
    Result<void> extract(const std::string& entry, const std::filesystem::path& destination,
                         const std::optional<std::string>& sha1 = std::nullopt) const;
    // Several entries (entry -> destination) in one pass over the archive, each written as extract
    // writes one; `between` is asked before each entry of the archive, and its failure ends the pass.
    Result<void> extract_all(const std::map<std::string, std::filesystem::path>& wanted,
                             const std::function<Result<void>()>& between) const;

private:
    std::filesystem::path path_;
    std::unordered_set<std::string> files_;  // names of the file entries
    std::unordered_set<std::string> links_;  // names of links and special entries
    std::shared_ptr<archive::UnpackBudget> budget_;
};

// One step the installer runs once the libraries are in place: a jar named by its coordinate, run
// with its class path and its arguments; `outputs` pairs the files it makes with their SHA-1. All of
// them still hold the profile's tokens.
struct ProfileProcessor {
    std::string jar;
    std::vector<std::string> classpath;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> outputs;
};

// The installers of 1.13 on and of the later 1.12.2 builds: the loader's version document is a file
// of the archive, and processors (none for 1.12.2) patch the game with the profile's libraries.
struct ProcessorProfile {
    std::string minecraft;       // the game version the processors work on
    std::string document_entry;  // the archive entry of the loader's version document
    // Each `data` KEY with its client value as written: "[coordinate]", "'literal'" or "/entry".
    std::vector<std::pair<std::string, std::string>> data;
    std::vector<ProfileProcessor> processors;  // the client's, in order: no `sides`, or "client" among them
    Json libraries = Json::array();            // what the processors need, fetched with the document's own
};

// The installers of Forge 1.5 to the earlier 1.12.2 builds: the universal jar is a file of the archive
// and the version document is the profile's `versionInfo`.
struct LegacyProfile {
    std::string minecraft;             // install.minecraft: the game version it installs onto
    std::string universal_coordinate;  // install.path: where the universal jar goes under `libraries`
    std::string universal_entry;       // install.filePath: its name in the archive
    Json version_info;
};

using InstallerProfile = std::variant<ProcessorProfile, LegacyProfile>;

// "{loader} 安装配置无效: {where}": what an installer's profile or document holds that no installer
// could use, `where` naming the field (and the value) as the profile writes it, "processors[2].jar".
Error invalid_profile(const std::string& loader, std::string_view where);

// "SHA-1 不符（预期 {}，实际 {}）".
std::string sha1_mismatch(const std::string& expected, const std::string& actual);

// The archive's install_profile.json in whichever shape it has. Besides the archive's messages,
// invalid_profile for a profile of neither shape.
Result<InstallerProfile> read_installer_profile(const InstallerArchive& archive, const std::string& loader);

// `text` with each {KEY} replaced by its value in `values` and each '...' by what it quotes, a
// backslash taking the character after it as it is: how the installers fill their processors'
// arguments and outputs. Refused (the error is `text` itself): a key without a value, an unclosed
// brace or quote, a backslash at the end.
Result<std::string> fill_tokens(std::string_view text, const std::map<std::string, std::string>& values);

// How a processor is named in the log and in messages: its jar's group:artifact, and the task it is
// given ("--task NAME") when it is given one.
std::string processor_name(const ProfileProcessor& processor);

}  // namespace orvel::install
