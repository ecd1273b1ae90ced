/*
 * Fills the command table by handing it to the settings, opener and background registrars in turn.
 */
#include "main/core_commands.h"

#include "main/background_media.h"

namespace orvel {

void register_core_commands(CommandTable& table) {
    register_settings_commands(table);
    register_opener_commands(table);
    register_background_commands(table);
}

}  // namespace orvel
