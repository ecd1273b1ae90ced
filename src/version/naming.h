#pragma once
// A version's document named after its folder, for a version installed into a folder of a name the
// player chose (a modpack): the document's `id` is the folder's name, as it is after a rename, so that
// the launch's client file and every tool that reads the id find the version as the folder names it.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace orvel::version {

// Rewrites the `id` of versions/<name>/<name>.json to `name` unless it is that already. Fails with
// the reading's or the writing's own words, or "版本配置不是 JSON 对象".
Result<void> name_document(const std::filesystem::path& game_dir, const std::string& name);

}  // namespace orvel::version
