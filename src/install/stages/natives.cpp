#include "install/stages/natives.h"

#include "install/stages/library_paths.h"
#include "install/stages/platform_natives.h"
#include "launch/platform_rules.h"
#include "platform/archive.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

std::string text_member(const SortedJson& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Entry names that would leave the folder are skipped by the archive layer; permission bits are
// masked to 0777 and keep the owner's read and write, so an archive cannot plant set-id files or
// files the launcher cannot replace later.
Result<void> unpack(const fs::path& archive_path, const fs::path& natives) {
    std::error_code ec;
    fs::create_directories(natives, ec);
    if (ec) return fail(ec.message());
    archive::ExtractOptions options;
    options.keep_modes = true;
    auto written = archive::extract(archive_path, natives, options);
    if (!written) return tl::unexpected(written.error());
    return {};
}

}  // namespace

Result<void> install_natives(const StageContext& run, const SortedJson& document) {
    emit_progress(run.downloads.events, stages::NATIVES);
    const fs::path natives = run.version_dir / "natives";
    const fs::path libraries_root = run.game_dir / "libraries";

    std::vector<const SortedJson*> list;
    if (document.is_object()) {
        if (auto libraries = document.find("libraries"); libraries != document.end() && libraries->is_array()) {
            for (const auto& entry : *libraries) {
                // Archives of a library meant for another system would overwrite this system's files.
                if (!entry.is_object() || !launch::entry_allowed_here(entry)) continue;
                auto downloads = entry.find("downloads");
                if (downloads == entry.end() || !downloads->is_object()) continue;
                auto classifiers = downloads->find("classifiers");
                if (classifiers != downloads->end() && classifiers->is_object()) list.push_back(&entry);
            }
        }
    }
    for (const SortedJson* entry : list) {
        if (is_cancelled(run)) return fail(CANCELLED_MESSAGE);
        const SortedJson& classifiers = (*entry)["downloads"]["classifiers"];
        auto archive_it = classifiers.find(std::string(NATIVES_CLASSIFIER));
        if (archive_it == classifiers.end() || !archive_it->is_object()) continue;
        const SortedJson& archive = *archive_it;
        auto url = archive.find("url");
        if (url == archive.end() || !url->is_string()) continue;
        auto relative = contained_relative(text_member(archive, "path"));
        if (!relative) continue;
        std::string sha1 = text_member(archive, "sha1");
        fs::path archive_path = libraries_root / *relative;
        std::error_code ec;
        if (!(fs::exists(archive_path, ec) && !sha1.empty())) {
            MirrorJob job;
            job.url = url->get<std::string>();
            job.destination = archive_path;
            if (!sha1.empty()) job.sha1 = sha1;
            ORVEL_CHECK(download_with_mirrors(run.downloads, job));
        }
        ORVEL_CHECK(unpack(archive_path, natives));
    }
    if (run.loader != "none") {
        std::error_code ec;
        if (!fs::exists(natives, ec)) {
            fs::create_directories(natives, ec);
            if (ec) return fail(ec.message());
        }
    }
    return {};
}

}  // namespace orvel::install
