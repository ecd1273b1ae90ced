#include "install/stages/natives.h"

#include "platform/archive.h"
#include "platform/safe_path.h"
#include "version/rules.h"
#include "version/rules.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

// Entry names that would leave the folder are skipped by the archive layer; permission bits are
// masked to 0777 and keep the owner's read and write, so an archive cannot plant set-id files or
// files the launcher cannot replace later. The entries the library's `extract.exclude` names (its
// META-INF signatures) are left in the archive, as the game's own launcher leaves them.
Result<void> unpack(const fs::path& archive_path, const fs::path& natives, const std::vector<std::string>& exclude,
                    Diagnostics& diagnostics) {
    std::error_code ec;
    fs::create_directories(natives, ec);
    if (ec) return fail(ec.message());
    archive::ExtractOptions options;
    options.keep_modes = true;
    options.keep = [&exclude](const archive::Entry& entry) {
        for (const auto& prefix : exclude)
            if (!prefix.empty() && entry.name.starts_with(prefix)) return false;
        return true;
    };
    auto written = archive::extract(archive_path, natives, diagnostics, options);
    if (!written) return tl::unexpected(written.error());
    return {};
}

}  // namespace

Result<void> install_natives(const StageContext& run, const SortedJson& document) {
    emit_progress(run.downloads.events, stages::NATIVES);
    ORVEL_CHECK(fetch_and_unpack_natives(run, document));
    if (run.loader) {
        const fs::path natives = run.version_dir / "natives";
        std::error_code ec;
        if (!fs::exists(natives, ec)) {
            fs::create_directories(natives, ec);
            if (ec) return fail(ec.message());
        }
    }
    return {};
}

Result<void> fetch_and_unpack_natives(const StageContext& run, const SortedJson& document) {
    const fs::path natives = run.version_dir / "natives";
    const fs::path libraries_root = run.game_dir / "libraries";

    std::vector<const SortedJson*> list;
    if (const SortedJson* libraries = array_member(document, "libraries")) {
        for (const auto& entry : *libraries) {
            // Archives of a library meant for another system would overwrite this system's files.
            if (!entry.is_object() || !version::entry_allowed_here(entry)) continue;
            const SortedJson* downloads = object_member(entry, "downloads");
            if (downloads != nullptr && object_member(*downloads, "classifiers") != nullptr) list.push_back(&entry);
        }
    }
    for (const SortedJson* entry : list) {
        if (is_cancelled(run)) return fail(download::CANCELLED_MESSAGE);
        const SortedJson& classifiers = (*entry)["downloads"]["classifiers"];
        const SortedJson* archive = object_member(classifiers, std::string(version::NATIVES_CLASSIFIER).c_str());
        if (archive == nullptr) continue;
        const std::string* url = text_member(*archive, "url");
        if (url == nullptr) continue;
        auto relative = files::relative_path(text_or_empty(*archive, "path"), files::Backslash::separates);
        if (!relative) continue;
        std::string sha1 = text_or_empty(*archive, "sha1");
        fs::path archive_path = libraries_root / *relative;
        std::error_code ec;
        if (!(fs::exists(archive_path, ec) && !sha1.empty())) {
            download::MirrorJob job;
            job.url = *url;
            job.destination = archive_path;
            if (!sha1.empty()) job.sha1 = sha1;
            ORVEL_CHECK(download::download_with_mirrors(run.downloads, job));
        }
        std::vector<std::string> exclude;
        if (const SortedJson* extract = object_member(*entry, "extract")) exclude = text_list(*extract, "exclude");
        ORVEL_CHECK(unpack(archive_path, natives, exclude, run.downloads.log));
    }
    return {};
}

}  // namespace orvel::install
