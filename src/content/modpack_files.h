#pragma once
// The files a modpack lists, read and checked before anything is installed: each with its place
// inside the new version's folder (a safe relative path, listed once), its expected SHA-1 and its
// http or https addresses in the order to try them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/endpoints.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::content {

struct PackFile {
    std::string name;                 // as messages name it: the index's path, or the service's file name
    std::filesystem::path relative;   // inside the version folder
    std::optional<std::string> sha1;
    std::vector<std::string> urls;    // at least one
    std::size_t position = 0;         // in the pack's list (from 1); records passed over keep theirs
    std::optional<std::uint64_t> project;  // the CurseForge project the file belongs to
};

// The files to fetch, and how many entries the list had (records without a file name count too).
struct PackFileList {
    std::vector<PackFile> files;
    std::size_t listed = 0;
};

// The `files` of a Modrinth index (none when it is no array) that a client takes: one whose
// `env.client` is "unsupported" is left out and not counted. Failures: "文件缺少 path 字段", "模组文件
// {} 缺少下载地址", and refusals naming an unsafe or repeated path or an address that is not http(s).
Result<PackFileList> modrinth_pack_files(const Json& index);

// The `fileID` of each element of a manifest's `files`, unchanged (null when missing); none when
// `files` is no array.
Json curseforge_file_ids(const Json& manifest);

// The project ids of a manifest's `files` (each `projectID` that is a whole number, once).
Json curseforge_project_ids(const Json& manifest);

// The records of the CurseForge file lookup that carry a file name. The folder follows the class of
// the record's project in `projects` (the answer of the project lookup): resource packs into
// resourcepacks/, shader packs into shaderpacks/, everything else into mods/; a mod the manifest
// marks not `required` is installed switched off (".disabled"). A record without `downloadUrl` gets
// its edge address. A manifest file the lookup did not answer is refused, naming it and its project;
// so are a file name that is not plain, one listed twice and an address that is not http(s).
Result<PackFileList> curseforge_pack_files(const Json& manifest, const Json& lookup, const Json& projects,
                                           const ContentEndpoints& endpoints);

}  // namespace orvel::content
