#pragma once
#include "core/command_table.h"
#include "platform/diagnostics.h"

namespace orvel::music {

// music_list, music_import_paths, music_import_folder, music_remove_song, music_delete_playlist: the
// library folder is `music_library` in the context's per-application folder. A copy that fails is a
// line to `diagnostics`.
void register_music_commands(CommandTable& table, Diagnostics& diagnostics);

}  // namespace orvel::music
