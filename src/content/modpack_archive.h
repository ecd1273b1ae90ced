#pragma once
// A modpack archive (a ZIP holding modrinth.index.json or a CurseForge manifest.json at its root)
// short of installing it: opening it, reading an entry, summarising the pack, and copying one of its
// folders onto disk. Entries that are links, that leave their folder, or that appear twice are
// refused with a message naming them; nothing of such an archive is written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/loader.h"
#include "platform/archive.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::content {

// What a pack may hold at most. A pack comes from anywhere, and a small one can inflate to fill the
// disk or claim millions of entries; real packs stay far below these.
struct PackLimits {
    std::uint64_t max_entries = 200000;
    std::uint64_t max_index_bytes = 64ull << 20;      // modrinth.index.json or manifest.json
    std::uint64_t max_unpacked_bytes = 4ull << 30;    // the overrides folder, all entries together
};

struct PackArchive {
    std::filesystem::path path;
    std::vector<archive::Entry> entries;  // the central directory, in order
    PackLimits limits;
};

// Failures: "无法打开整合包文件: {}" (the system's reason), "不是有效的 zip 压缩包: {}" (the reader's),
// and refusals of an archive that holds one entry name twice or more entries than the limit.
Result<PackArchive> open_pack_archive(const std::filesystem::path& path, const PackLimits& limits = {});

// The entry named exactly `name` as text; none when it is absent, unreadable, larger than the index
// limit or not UTF-8.
std::optional<std::string> read_pack_file(const PackArchive& pack, const std::string& name);

struct ModpackInfo {
    std::string format;  // "modrinth" or "curseforge"
    std::string name;
    std::string mc_version;
    std::optional<Loader> loader;  // none: the pack names no loader known here
    std::string loader_version;
    std::uint64_t file_count = 0;
};

// The loader as its name ("" for none), as the page reads it.
Json to_json(const ModpackInfo& info);

// The summaries of a parsed index; missing or mistyped keys give their defaults. A manifest's loader
// is the entry of `minecraft.modLoaders` marked `"primary": true`, else its first entry naming one
// of the four loaders.
ModpackInfo summarize_modrinth_index(const Json& index);
ModpackInfo summarize_curseforge_manifest(const Json& manifest);

// Opens the archive, recognises its format and summarises it (a Modrinth index wins over a
// manifest). Failures: those of open_pack_archive, "无法识别的整合包格式（需要 modrinth.index.json 或
// manifest.json）", "解析 modrinth.index.json 失败: {}", "解析 manifest.json 失败: {}".
Result<ModpackInfo> parse_modpack_index(const std::filesystem::path& path);

// Copies the entries below "<prefix>/" into `destination`, overwriting files there, each one streamed
// piece by piece. Every entry of the folder is checked before anything is written: an absolute name,
// a ".." component, a control character or a link is refused naming the entry. A folder on the way
// that leads out of `destination` (a link already there) is refused too, and so is a folder that
// unpacks to more than the pack's limit.
Result<void> extract_zip_dir(const PackArchive& pack, const std::string& prefix, const std::filesystem::path& destination);
// The checks extract_zip_dir makes before writing, alone: whether the folder could be copied.
Result<void> check_zip_dir(const PackArchive& pack, const std::string& prefix);

}  // namespace orvel::content
