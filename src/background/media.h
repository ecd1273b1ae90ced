#pragma once
// The one custom background picture or video, kept in the data folder as ".orvel_background.<ext>".
// A new file is staged under a temporary name first, then the earlier ones are pruned, then the
// staged file is renamed into place: a failed store keeps the old background, and storing the current
// background again keeps it.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvel {

namespace background {

// Copies the picked file (a picture or video by its extension) into `data_dir`; answers the stored
// file's path.
Result<std::string> import_media(const std::filesystem::path& data_dir, const std::string& source_path);

// Stores a picture sent as standard Base64 (canonical padding, no white space) under the extension of
// `file_name` (case kept; "png" when it has none); answers the stored file's path.
Result<std::string> save_image(const std::filesystem::path& data_dir, std::string_view base64_data,
                               std::string_view file_name);

// Deletes `path` when it names a background file directly inside `data_dir`; any other path, and a
// file already gone, is success with nothing deleted.
Result<void> remove_image(const std::filesystem::path& data_dir, const std::string& path);

// Deletes every background media file of `folder` (".orvel_background.*" and "orvel_background.*");
// never fails.
void prune_background_media(const std::filesystem::path& folder);

}  // namespace background
}  // namespace orvel
