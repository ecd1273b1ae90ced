#pragma once
// The installers of Forge 1.5 to the earlier 1.12.2 builds, done the way their profile describes:
// the universal jar the archive carries goes to libraries/<install.path>, and the libraries of
// `versionInfo` that apply on this system are fetched from the repository each names (`url`), or from
// the game's library host when it names none, as the official launcher takes them.
#include <filesystem>
#include <string>
#include <vector>

#include "download/mirror_download.h"
#include "install/loaders/installer_profile.h"
#include "platform/result.h"

namespace orvel::install {

// The universal jar and the libraries in place; the loader's version document is the profile's
// `versionInfo`. A library listing `checksums` must match one of them (or be a jar whose own
// checksums.sha1 is one of them and holds the SHA-1 of every file it names, as the installer accepts
// the repository's repacked jars); one without is checked against the SHA-1 its repository publishes.
Result<void> install_legacy_profile(const InstallerArchive& installer, const LegacyProfile& profile,
                                    const std::filesystem::path& game_dir, const std::string& loader,
                                    const download::DownloadEnv& env);

// Whether the file matches the listed checksums in the way described above.
bool matches_checksums(const std::filesystem::path& file, const std::vector<std::string>& checksums);

}  // namespace orvel::install
