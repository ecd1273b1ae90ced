#include "install/loaders/legacy_install.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "install/loaders/installer_jar.h"
#include "install/stages/stage_progress.h"
#include "platform/archive.h"
#include "platform/digest.h"
#include "platform/maven.h"
#include "platform/safe_path.h"
#include "platform/text.h"
#include "version/rules.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

bool listed(const std::vector<std::string>& checksums, const std::string& sha1) {
    return std::find(checksums.begin(), checksums.end(), sha1) != checksums.end();
}

// The jar's own checksums.sha1 ("<sha1> <name>" a line) is one of the listed checksums and every
// file it names has its SHA-1.
bool jar_contents_match(const fs::path& jar, const std::vector<std::string>& checksums) {
    std::map<std::string, std::string> files;
    std::string index;
    auto read = archive::for_each(jar, [&](const archive::Entry& entry, const std::string& content) -> Result<bool> {
        if (entry.is_dir) return true;
        files[entry.name] = digest::sha1_hex(content);
        if (entry.name == "checksums.sha1") index = content;
        return true;
    });
    if (!read || index.empty() || !listed(checksums, files["checksums.sha1"])) return false;
    for (const auto raw : split_lines(index)) {
        const std::string_view line = trim(raw);
        const auto space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string expected(line.substr(0, space));
        auto it = files.find(std::string(line.substr(space + 1)));
        if (it == files.end() || it->second != expected) return false;
    }
    return true;
}

struct LegacyLibrary {
    std::string path;  // in messages
    fs::path destination;
    std::string url;
    std::vector<std::string> checksums;
};

bool in_place(const LegacyLibrary& library) {
    std::error_code ec;
    if (!fs::is_regular_file(library.destination, ec)) return false;
    return library.checksums.empty() || matches_checksums(library.destination, library.checksums);
}

}  // namespace

bool matches_checksums(const fs::path& file, const std::vector<std::string>& checksums) {
    auto actual = digest::file_hex(file, digest::Algorithm::sha1);
    if (!actual) return false;
    if (listed(checksums, *actual)) return true;
    return file.extension() == ".jar" && jar_contents_match(file, checksums);
}

Result<void> install_legacy_profile(const InstallerArchive& installer, const LegacyProfile& profile, const fs::path& game_dir,
                                    const std::string& loader, const download::DownloadEnv& env) {
    if (env.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
    const fs::path libraries_dir = game_dir / "libraries";
    const std::string universal_path = MavenCoordinate::parse(profile.universal_coordinate)->relative_path();
    auto universal_relative = files::relative_path(universal_path, files::Backslash::separates);
    if (!universal_relative) return tl::unexpected(invalid_profile(loader, "install.path: " + profile.universal_coordinate));
    ORVEL_CHECK(installer.extract(profile.universal_entry, libraries_dir / *universal_relative));

    const Json* entries = array_member(profile.version_info, "libraries");
    const std::size_t total = entries != nullptr ? entries->size() : 0;
    std::size_t done = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const Json& entry = (*entries)[i];
        if (env.cancel.load(std::memory_order_acquire)) return fail(download::CANCELLED_MESSAGE);
        // Natives named by a `natives` map belong to the game's own natives stage.
        if (!entry.is_object() || !version::entry_allowed_here(entry) || member(entry, "natives") != nullptr) continue;
        const std::string* name = text_member(entry, "name");
        auto coordinate = name != nullptr ? MavenCoordinate::parse(*name) : std::nullopt;
        if (!coordinate) continue;
        const std::string path = coordinate->relative_path();
        auto relative = files::relative_path(path, files::Backslash::separates);
        if (!relative) return tl::unexpected(library_outside(loader, *name, path));
        if (*relative == *universal_relative) {
            ++done;
            continue;
        }
        std::string base = text_member(entry, "url", EmptyText::as_none) ? *text_member(entry, "url") : env.endpoints.libraries;
        if (base.back() != '/') base += '/';
        LegacyLibrary library{path, libraries_dir / *relative, loader_library_url(base + path, env.endpoints),
                              text_list(entry, "checksums")};
        for (auto& sum : library.checksums) sum = ascii_lower(sum);
        if (in_place(library)) {
            ++done;
            continue;
        }
        std::error_code ec;
        fs::remove(library.destination, ec);
        download::MirrorJob job;
        job.url = library.url;
        job.destination = library.destination;
        job.sha1_from_repository = true;
        if (auto got = download::download_with_mirrors(env, job); !got)
            return fail(fmt::format("预下载 {} 依赖库 {} 失败: {}", loader, path, got.error().message));
        if (!library.checksums.empty() && !matches_checksums(library.destination, library.checksums)) {
            auto actual = digest::file_hex(library.destination, digest::Algorithm::sha1);
            fs::remove(library.destination, ec);
            return fail(fmt::format("预下载 {} 依赖库 {} 失败: {}", loader, path,
                                    sha1_mismatch(fmt::format("{}", fmt::join(library.checksums, "/")), actual.value_or("?"))));
        }
        ++done;
        emit_progress(env.events, stages::INSTALLER_LIBRARY_COUNT, loader, done, total);
    }
    env.log.note(fmt::format("{} 依赖库预下载完成 ({}/{})", loader, done, total));
    return {};
}

}  // namespace orvel::install
