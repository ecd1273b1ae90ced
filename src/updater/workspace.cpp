#include "updater/workspace.h"

#include "core/app_state.h"
#include "platform/text.h"
#include "updater/install_target.h"

namespace orvel::updater {

namespace fs = std::filesystem;

namespace {

bool is_ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string safe_version(std::string_view version) {
    std::string cleaned;
    for (std::size_t i = 0; i < version.size(); ++i) {
        const auto c = static_cast<unsigned char>(version[i]);
        if (c >= 0x80) {
            // One replacement for the whole character: skip its continuation bytes.
            while (i + 1 < version.size() && (static_cast<unsigned char>(version[i + 1]) & 0xC0) == 0x80) ++i;
            cleaned += '_';
        } else if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == ' ') {
            cleaned += static_cast<char>(c);
        } else {
            cleaned += '_';
        }
    }
    std::string trimmed(trim_space(cleaned));
    if (trimmed.find_first_not_of('.') == std::string::npos) return {};
    return trimmed;
}

UpdateSite UpdateSite::of_this_process(const std::filesystem::path& data_dir) {
    return UpdateSite{data_dir, running_executable};
}

fs::path UpdateSite::updates_root() const { return data_dir / "updates"; }
fs::path UpdateSite::helper_log_path() const { return updates_root() / "last-apply.log"; }
fs::path UpdateSite::helper_script_path() const { return updates_root() / "apply.sh"; }
fs::path UpdateSite::apply_record_path() const { return updates_root() / "last-apply.json"; }

fs::path UpdateSite::workdir_for(std::string_view version) const {
    const std::string name = safe_version(version);
    return name.empty() ? updates_root() : updates_root() / name;
}

Result<fs::path> UpdateSite::resolve_target() const {
    return updater::resolve_target(executable ? executable() : running_executable());
}

void clear_workspace(const UpdateSite& site) {
    std::error_code ec;
    fs::directory_iterator it(site.updates_root(), ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::error_code ignored;
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory(ignored) && (name == "apply.sh" || name == "last-apply.log" || name == "last-apply.json"))
            continue;
        // remove_all never descends through a link: a link to a folder goes, the folder stays.
        fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace orvel::updater
