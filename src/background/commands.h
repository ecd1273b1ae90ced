#pragma once
// The page's commands for the custom background picture or video.
namespace orvel {

class CommandTable;

namespace background {

// save_background_image, import_background_media, remove_background_image (in orvel_data_dir()).
void register_background_commands(CommandTable& table);

}  // namespace background
}  // namespace orvel
