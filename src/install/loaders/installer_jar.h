#pragma once
// The heavy lifting of the Forge and NeoForge installations: the installer's libraries fetched ahead
// of its run, the `versions` folders noted before it runs, the installer run under Java with a time
// limit while a ticker keeps the page informed, and the version folder it created merged into the
// version the user named. `loader` ("Forge", "NeoForge") names the loader in every text.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "install/download/download_log.h"
#include "platform/events.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::install {

// The libraries the installer archive's own version.json lists, one after another, into the game
// folder's `libraries`; a present file with the right SHA-1 (or with none to compare) is kept.
// `no_data_limit` fails a library transfer that stalls.
Result<void> predownload_installer_libs(const std::filesystem::path& installer, const std::filesystem::path& game_dir,
                                        const std::string& loader, Emitter& events, DownloadLog& log,
                                        const std::atomic<bool>& cancel, std::chrono::milliseconds no_data_limit);

// The names of the folders `versions` holds (symbolic links followed, names that are valid text);
// the error is the system's when the folder cannot be listed.
Result<std::set<std::string>> snapshot_version_folders(const std::filesystem::path& versions_dir);

// `java -jar <installer> --installClient <game folder>` in the game folder, output captured, with a
// ticker event every `installer_tick`. The installation's cancel does not stop it; after
// `installer_limit` it is left to finish on its own.
Result<void> run_installer_java(const std::string& java, const std::filesystem::path& installer,
                                const std::filesystem::path& game_dir, const std::string& loader, Emitter& events,
                                DownloadLog& log, const InstallTimings& timings);

// The folder the installer created (not named after the game version or the version, and not among
// `before`) merged into the version's own document, then removed.
Result<void> inject_installer_version_into_original(const std::filesystem::path& game_dir, const std::string& game_version,
                                                    const std::string& version_name,
                                                    const std::filesystem::path& version_dir,
                                                    const std::set<std::string>& before, const std::string& loader,
                                                    Diagnostics& log);

// The text's last `n` lines joined with "\n" (a carriage return ending a line is dropped; a final
// line feed makes no empty last line).
std::string tail_lines(const std::string& text, std::size_t n);

}  // namespace orvel::install
