#pragma once
// The first stages of an installation: the version's entry in the manifest, its version document
// (checked against the manifest's SHA-1 and stored in the version folder), and the client file.
#include <filesystem>
#include <optional>
#include <string>

#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

struct ManifestEntry {
    std::string url;                  // the version document's address
    std::optional<std::string> sha1;  // the document's SHA-1 when the manifest lists one
};

Result<ManifestEntry> find_version(const StageContext& run);
// The document as served (unedited), after its bytes matched the manifest's SHA-1.
Result<SortedJson> fetch_version_document(const StageContext& run, const ManifestEntry& entry);
// `<version>.json`, edited for loaders that write their own document on top.
Result<void> write_version_document(const StageContext& run, const SortedJson& document);
Result<void> download_client(const StageContext& run, const SortedJson& document);
// The client file's download to `destination`: the official data address when the document gives
// a SHA-1 and a mirror's address; fails with "客户端下载 URL 缺失" when it names none.
Result<download::MirrorJob> client_job(const StageContext& run, const SortedJson& document, const std::filesystem::path& destination);

}  // namespace orvel::install
