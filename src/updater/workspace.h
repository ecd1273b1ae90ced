#pragma once
// The update workspace: the folder `updates` in the data folder, one work folder per version in it
// (package.zip, the unpacked `stage`, plan.json), and beside them the helper script apply.sh, its log
// last-apply.log and the record of the last apply, last-apply.json. Nothing creates it in advance;
// each writer creates what it needs.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvel::updater {

// A version text as a folder name: ASCII letters, digits, "-", ".", "_" and spaces stay, every other
// character (one "_" for each, a multi-byte one included) becomes "_"; then white space is trimmed at
// both ends. Empty, or nothing but dots, gives the empty text, which callers treat as no version, so
// no result can hold a separator or be "." or "..".
std::string safe_version(std::string_view version);

// Where self-update works and how it finds the running launcher. The commands use the data folder
// and this process's executable; tests hand in a temporary folder and a stand-in executable path.
struct UpdateSite {
    std::filesystem::path data_dir;
    std::function<Result<std::filesystem::path>()> executable;

    // The site of this process: its data folder (the command context's) and /proc/self/exe.
    static UpdateSite of_this_process(const std::filesystem::path& data_dir);

    std::filesystem::path updates_root() const;     // <data>/updates
    std::filesystem::path helper_log_path() const;  // <data>/updates/last-apply.log
    std::filesystem::path helper_script_path() const;  // <data>/updates/apply.sh
    std::filesystem::path apply_record_path() const;   // <data>/updates/last-apply.json
    // updates_root() joined with safe_version(version); the root itself when that is empty.
    std::filesystem::path workdir_for(std::string_view version) const;
    // The installed folder this launcher runs from, or why it cannot replace itself (install_target.h).
    Result<std::filesystem::path> resolve_target() const;
};

// Empties `updates` except apply.sh, last-apply.log and last-apply.json: every folder (a link to one is removed as a
// link) and every other file. What cannot be listed or removed is left; nothing is reported.
void clear_workspace(const UpdateSite& site);

}  // namespace orvel::updater
