#pragma once
// The steps of a Forge or NeoForge installation that both installer formats share: the loader's
// libraries fetched (or taken from the installer archive's `maven/` folder) one after another, the
// check that every library its version document names is in place, the Java the installer's
// processors run under, and the loader's version document merged into the version the user named.
// `loader` ("Forge", "NeoForge") names the loader in every text.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "download/mirror_download.h"
#include "install/loaders/installer_profile.h"
#include "launch/java_discovery.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

// An address a loader's document gives, on the repositories this installation is set to use: the
// public Forge, NeoForge and game library hosts (and the Forge Maven's former address on
// files.minecraftforge.net) are replaced by the configured ones. Other addresses stay as they are.
std::string loader_library_url(const std::string& url, const InstallEndpoints& endpoints);

// The libraries of `libraries` (the loader's version document's, then its processors'), strictly
// one after another, into the game folder's `libraries`, as the installer itself takes them: a
// present file with the entry's SHA-1 (or with none to compare) is kept; otherwise the file the
// archive carries under `maven/` is taken, else the entry's address is fetched, each checked against
// the entry's SHA-1. An entry with neither (a file a processor makes) is left to the processors.
// One "下载 {} 依赖库 ({}/{})" event per library taken; the log's last line counts what is in place.
Result<void> predownload_installer_libs(const InstallerArchive& installer, const Json& libraries,
                                        const std::filesystem::path& game_dir, const std::string& loader,
                                        const download::DownloadEnv& env);

// Every library of the document that applies on this system is a file under `libraries`. Else the
// first one there as something else (a link to nothing, a folder) is named; missing ones that name
// no address (only the installer archive carries them, so the network is not why) are named as the
// installer's fault ("{} 安装器缺少 {} 个应随附的依赖库: …"); else the missing ones are counted
// ("仍有 {} 个 {} 依赖库无法下载…"). A place outside the folder is refused (library_outside).
Result<void> check_libraries_in_place(const Json& document, const std::filesystem::path& game_dir, const std::string& loader);

// "{loader} 依赖库 {library} 的路径 {path} 不在 libraries 文件夹内，已拒绝安装，请选择其他 {loader} 版本".
Error library_outside(const std::string& loader, const std::string& library, const std::string& path);

// The Java the installer's processors run under: they are build tools, so the newest Java found,
// else the one the environment names (get_java_path_from_env).
std::string processor_java(const launch::JavaSearchPlaces& places);

// The loader's document merged into versions/<version name>/<version name>.json the way the game reads
// a document that inherits from the game's (version::merge_inherited): the loader's fields win, its
// arguments follow the game's, its libraries come first and win by group:artifact(:classifier). The
// result stands alone: no `inheritsFrom`, no `jar` naming the parent's file, no `_comment_`, and the
// version's own name as `id`. Written in key order.
Result<void> merge_loader_document(const std::filesystem::path& version_dir, const std::string& version_name,
                                   const Json& loader_document, const std::string& loader, Diagnostics& log);

// The text's last `n` lines joined with "\n" (a carriage return ending a line is dropped; a final
// line feed makes no empty last line).
std::string tail_lines(const std::string& text, std::size_t n);

}  // namespace orvel::install
