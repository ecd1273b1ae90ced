#pragma once
// The page's commands for the custom background picture or video.
namespace orvel {

class CommandTable;

namespace background {

// save_background_image, import_background_media, remove_background_image (in the context's data folder).
void register_background_commands(CommandTable& table);

}  // namespace background
}  // namespace orvel
