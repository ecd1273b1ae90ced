#include "install/loaders/installer_profile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "platform/maven.h"
#include "platform/verified_file.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

// What one pass over an installer may unpack, and all passes over it together: the largest
// installers carry the game's patches and a universal jar of some megabytes; a gigabyte is far past
// any of them.
constexpr std::uint64_t INSTALLER_UNPACKED = 1ull << 30;
constexpr archive::Limits INSTALLER_LIMITS{.max_bytes = INSTALLER_UNPACKED, .max_entries = 200000};

std::string without_leading_slash(std::string text) {
    while (!text.empty() && text.front() == '/') text.erase(text.begin());
    return text;
}

Result<ProfileProcessor> read_processor(const Json& entry, std::size_t index, const std::string& loader) {
    ProfileProcessor out;
    const std::string* jar = text_member(entry, "jar", EmptyText::as_none);
    if (jar == nullptr) return tl::unexpected(invalid_profile(loader, fmt::format("processors[{}].jar", index)));
    out.jar = *jar;
    out.classpath = text_list(entry, "classpath");
    out.args = text_list(entry, "args");
    if (const Json* outputs = object_member(entry, "outputs"))
        for (auto it = outputs->begin(); it != outputs->end(); ++it) {
            if (!it.value().is_string())
                return tl::unexpected(invalid_profile(loader, fmt::format("processors[{}].outputs.{}", index, it.key())));
            out.outputs.emplace_back(it.key(), it.value().get<std::string>());
        }
    return out;
}

// A processor runs for the client when it names no sides or names "client" among them.
bool runs_for_client(const Json& entry) {
    const Json* sides = member(entry, "sides");
    if (sides == nullptr || sides->is_null()) return true;
    for (const auto& side : text_list(entry, "sides"))
        if (side == "client") return true;
    return false;
}

Result<InstallerProfile> read_processor_profile(const Json& profile, const std::string& loader) {
    // The format versions the installers themselves read.
    if (const Json* spec = member(profile, "spec"); spec != nullptr && !is_integer(spec, 0) && !is_integer(spec, 1))
        return tl::unexpected(invalid_profile(loader, "spec: " + dump_compact(*spec)));
    ProcessorProfile out;
    const std::string* json = text_member(profile, "json", EmptyText::as_none);
    if (json == nullptr || without_leading_slash(*json).empty()) return tl::unexpected(invalid_profile(loader, "json"));
    out.document_entry = without_leading_slash(*json);
    out.minecraft = text_or_empty(profile, "minecraft");
    if (const Json* data = object_member(profile, "data"))
        for (auto it = data->begin(); it != data->end(); ++it)
            if (const std::string* client = text_member(it.value(), "client", EmptyText::as_none))
                out.data.emplace_back(it.key(), *client);
    if (const Json* processors = array_member(profile, "processors"))
        for (std::size_t i = 0; i < processors->size(); ++i) {
            const Json& entry = (*processors)[i];
            if (!entry.is_object()) return tl::unexpected(invalid_profile(loader, fmt::format("processors[{}]", i)));
            if (!runs_for_client(entry)) continue;
            ORVEL_TRY(processor, read_processor(entry, i, loader));
            out.processors.push_back(std::move(processor));
        }
    if (out.minecraft.empty() && !out.processors.empty()) return tl::unexpected(invalid_profile(loader, "minecraft"));
    if (const Json* libraries = array_member(profile, "libraries")) out.libraries = *libraries;
    return out;
}

Result<InstallerProfile> read_legacy_profile(const Json& install, const Json& version_info, const std::string& loader) {
    LegacyProfile out;
    const std::string* path = text_member(install, "path", EmptyText::as_none);
    if (path == nullptr || !MavenCoordinate::parse(*path))
        return tl::unexpected(invalid_profile(loader, "install.path: " + (path != nullptr ? *path : std::string())));
    const std::string* file = text_member(install, "filePath", EmptyText::as_none);
    if (file == nullptr) return tl::unexpected(invalid_profile(loader, "install.filePath"));
    out.minecraft = text_or_empty(install, "minecraft");
    out.universal_coordinate = *path;
    out.universal_entry = without_leading_slash(*file);
    out.version_info = version_info;
    return out;
}

}  // namespace

Error invalid_profile(const std::string& loader, std::string_view where) {
    return Error{fmt::format("{} 安装配置无效: {}", loader, where)};
}

std::string sha1_mismatch(const std::string& expected, const std::string& actual) {
    return fmt::format("SHA-1 不符（预期 {}，实际 {}）", expected, actual);
}

Result<InstallerArchive> InstallerArchive::open(const fs::path& path) {
    if (std::ifstream probe(path, std::ios::binary); !probe) return fail(fmt::format("打开安装器失败: {}", std::strerror(errno)));
    InstallerArchive out;
    out.path_ = path;
    auto entries = archive::list(path, INSTALLER_LIMITS);
    if (!entries) return fail(fmt::format("解析安装器失败: {}", entries.error().message));
    for (auto& e : *entries) {
        if (e.is_link) out.links_.insert(std::move(e.name));
        else if (!e.is_dir) out.files_.insert(std::move(e.name));
    }
    out.budget_ = std::make_shared<archive::UnpackBudget>(INSTALLER_UNPACKED);
    return out;
}

bool InstallerArchive::has(const std::string& entry) const { return files_.count(entry) != 0; }

bool InstallerArchive::has_link(const std::string& entry) const { return links_.count(entry) != 0; }

Result<std::string> InstallerArchive::read(const std::string& entry) const {
    if (!has(entry)) return fail(fmt::format("安装器缺少 {}", entry));
    archive::Limits limits = archive::IN_MEMORY_LIMITS;
    limits.shared = budget_.get();
    auto text = archive::read_entry(path_, entry, limits);
    if (!text) return fail(fmt::format("读取安装器中的 {} 失败: {}", entry, text.error().message));
    return text;
}

Result<Json> InstallerArchive::read_json(const std::string& entry) const {
    ORVEL_TRY(text, read(entry));
    auto document = parse_json(text);
    if (!document) return fail(fmt::format("解析安装器中的 {} 失败: {}", entry, document.error().message));
    return document;
}

namespace {

// The current entry of `stream` into `destination`, replaced only once whole and with `sha1`.
Result<void> write_current(archive::EntryStream& stream, const std::string& entry, const fs::path& destination,
                           const std::optional<std::string>& sha1) {
    auto failed = [&](const std::string& cause) { return fail(fmt::format("从安装器提取 {} 失败: {}", entry, cause)); };
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return failed(ec.message());
    auto file = files::VerifiedFile::create(destination);
    if (!file) return failed(file.error().message);
    for (;;) {
        auto chunk = stream.read_chunk();
        if (!chunk) return failed(chunk.error().message);
        if (chunk->empty()) break;
        if (auto written = file->write(*chunk); !written) return failed(written.error().message);
    }
    files::FileChecks checks;
    checks.sha1 = sha1;
    if (auto committed = file->commit(checks); !committed) {
        if (committed.error().fault == files::CommitError::Fault::sha1) return failed(sha1_mismatch(*sha1, file->sha1()));
        return failed(committed.error().message);
    }
    return {};
}

}  // namespace

Result<void> InstallerArchive::extract(const std::string& entry, const fs::path& destination,
                                       const std::optional<std::string>& sha1) const {
    if (!has(entry)) return fail(fmt::format("安装器缺少 {}", entry));
    archive::Limits limits = INSTALLER_LIMITS;
    limits.shared = budget_.get();
    archive::EntryStream stream(limits, archive::Formats::zip);
    if (auto opened = stream.open(path_); !opened) return fail(fmt::format("从安装器提取 {} 失败: {}", entry, opened.error().message));
    for (;;) {
        auto next = stream.next();
        if (!next) return fail(fmt::format("从安装器提取 {} 失败: {}", entry, next.error().message));
        if (!*next) return fail(fmt::format("安装器缺少 {}", entry));
        if ((*next)->name != entry || (*next)->is_dir || (*next)->is_link) continue;
        return write_current(stream, entry, destination, sha1);
    }
}

Result<void> InstallerArchive::extract_all(const std::map<std::string, fs::path>& wanted,
                                           const std::function<Result<void>()>& between) const {
    for (const auto& [entry, destination] : wanted)
        if (!has(entry)) return fail(fmt::format("安装器缺少 {}", entry));
    if (wanted.empty()) return {};
    archive::Limits limits = INSTALLER_LIMITS;
    limits.shared = budget_.get();
    archive::EntryStream stream(limits, archive::Formats::zip);
    const std::string& first = wanted.begin()->first;
    if (auto opened = stream.open(path_); !opened) return fail(fmt::format("从安装器提取 {} 失败: {}", first, opened.error().message));
    std::set<std::string> met;  // the first entry of a name is the one taken, as extract takes it
    while (met.size() < wanted.size()) {
        ORVEL_CHECK(between());
        auto next = stream.next();
        if (!next) return fail(fmt::format("从安装器提取 {} 失败: {}", first, next.error().message));
        if (!*next) break;
        if ((*next)->is_dir || (*next)->is_link) continue;
        auto it = wanted.find((*next)->name);
        if (it == wanted.end() || !met.insert(it->first).second) continue;
        ORVEL_CHECK(write_current(stream, it->first, it->second, std::nullopt));
    }
    for (const auto& [entry, destination] : wanted)
        if (met.count(entry) == 0) return fail(fmt::format("安装器缺少 {}", entry));
    return {};
}

Result<InstallerProfile> read_installer_profile(const InstallerArchive& archive, const std::string& loader) {
    ORVEL_TRY(profile, archive.read_json("install_profile.json"));
    if (!profile.is_object()) return tl::unexpected(invalid_profile(loader, "install_profile.json"));
    const Json* install = object_member(profile, "install");
    const Json* version_info = object_member(profile, "versionInfo");
    if (install != nullptr && version_info != nullptr) return read_legacy_profile(*install, *version_info, loader);
    // The legacy format is both of them together; one alone is neither format.
    if (install != nullptr) return tl::unexpected(invalid_profile(loader, "versionInfo"));
    if (version_info != nullptr) return tl::unexpected(invalid_profile(loader, "install"));
    return read_processor_profile(profile, loader);
}

Result<std::string> fill_tokens(std::string_view text, const std::map<std::string, std::string>& values) {
    std::string out;
    for (std::size_t x = 0; x < text.size(); ++x) {
        const char c = text[x];
        if (c == '\\') {
            if (x + 1 == text.size()) return fail(std::string(text));
            out += text[++x];
            continue;
        }
        if (c != '{' && c != '\'') {
            out += c;
            continue;
        }
        const char close = c == '{' ? '}' : '\'';
        std::string key;
        bool closed = false;
        for (std::size_t y = x + 1; y < text.size(); ++y) {
            const char d = text[y];
            if (d == '\\') {
                if (y + 1 == text.size()) return fail(std::string(text));
                key += text[++y];
            } else if (d == close) {
                x = y;
                closed = true;
                break;
            } else {
                key += d;
            }
        }
        if (!closed) return fail(std::string(text));
        if (c == '\'') {
            out += key;
            continue;
        }
        auto it = values.find(key);
        if (it == values.end()) return fail(std::string(text));
        out += it->second;
    }
    return out;
}

std::string processor_name(const ProfileProcessor& processor) {
    std::string name = processor.jar;
    if (auto coordinate = MavenCoordinate::parse(processor.jar)) name = coordinate->group + ":" + coordinate->artifact;
    for (std::size_t i = 0; i + 1 < processor.args.size(); ++i)
        if (processor.args[i] == "--task") return fmt::format("{} -> {}", name, processor.args[i + 1]);
    return name;
}

}  // namespace orvel::install
